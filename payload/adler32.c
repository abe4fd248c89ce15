/* Adler-32 for zlib's inflate, in place of zlib's own adler32.c: that one is
   unrolled sixteen bytes at a time for speed, about 700 bytes of code, to
   check streams of at most a few hundred kilobytes. This one sums a block of
   up to 5552 bytes at a time, the most whose sums cannot overflow 32 bits
   before the modulo, so it needs one modulo per block. */
#include <zlib.h>

uLong ZEXPORT adler32(uLong adler, const Bytef *buf, uInt len)
{
    enum { kBase = 65521 /* the largest prime below 65536 */, kLongestBlock = 5552 };
    if (!buf)
        return 1;
    uLong sum = adler & 0xFFFF;
    uLong sumOfSums = adler >> 16;
    while (len) {
        uInt block = len < kLongestBlock ? len : kLongestBlock;
        len -= block;
        while (block--) {
            sum += *buf++;
            sumOfSums += sum;
        }
        sum %= kBase;
        sumOfSums %= kBase;
    }
    return sumOfSums << 16 | sum;
}
