/* The installer's layout: three sections instead of six, so that the file
   carries one 512-byte header sector and two fewer sections rounded up to a
   sector. FileAlignment stays 512, the value the PE format gives as its
   default and least ("a power of 2 between 512 and 64 K, inclusive. The
   default is 512": Microsoft's PE format description, FileAlignment), which
   every Windows from 95 on loads; SectionAlignment stays the 4 KB page.

     .text   code                                    read, execute
     .rdata  constants, the compressed streams and   read
             the import tables
     .rsrc   the resources, the base relocations     read, write
             and the zero-initialised variables

   - The import tables lie in .rdata, as the linker of Visual C++ 6, the
     Windows 95 era's own, already put them by default (its /TSAWARE alone
     made it keep a separate .idata section): the loader writes the import
     address table before the program runs, on every Windows.
   - The resources open their section, which keeps the name .rsrc, so that a
     tool that finds the resources by the section's name finds them too.
   - ld writes base relocations only for the sections before the one that
     holds them; the resources need none, so the relocations follow them.
   - The variables end the last section: tools/pe_finish.cpp leaves their
     zeros out of the file (the loader fills a section's memory beyond its
     file data with zeros) and sets the import, resource and relocation
     directories, which ld finds only in sections of their own names, from
     the __vorn_* symbols below, read from the link map.
   - Initialised variables, if any appear, get a section of their own before
     .rsrc (their pointers need relocations); today there are none. */
OUTPUT_FORMAT(pei-i386)
SECTIONS
{
  . = SIZEOF_HEADERS;
  . = ALIGN(__section_alignment__);
  .text __image_base__ + __section_alignment__ :
  {
    *(.text)
    *(SORT(.text$*))
    *(.text.*)
  }
  .rdata BLOCK(__section_alignment__) :
  {
    *(.rdata)
    *(SORT(.rdata$*))
    KEEP (*(.eh_frame*))
    . = ALIGN(4);
    __vorn_imports_start = .;
    KEEP (SORT(*)(.idata$2))
    KEEP (SORT(*)(.idata$3))
    /* These zeroes mark the end of the import list. */
    LONG (0); LONG (0); LONG (0); LONG (0); LONG (0);
    __vorn_imports_end = .;
    KEEP (SORT(*)(.idata$4))
    __IAT_start__ = .;
    KEEP (SORT(*)(.idata$5))
    __IAT_end__ = .;
    KEEP (SORT(*)(.idata$6))
    KEEP (SORT(*)(.idata$7))
  }
  .data BLOCK(__section_alignment__) :
  {
    *(.data)
    *(.data2)
    *(SORT(.data$*))
  }
  .rsrc BLOCK(__section_alignment__) :
  {
    __vorn_resources_start = .;
    KEEP (*(.rsrc))
    KEEP (*(.rsrc$*))
    __vorn_resources_end = .;
    . = ALIGN(4);
    __vorn_relocations_start = .;
    *(.reloc)
    __vorn_relocations_end = .;
    . = ALIGN(4);
    __vorn_zeros_start = .;
    *(.bss)
    *(COMMON)
  }
  /DISCARD/ :
  {
    *(.drectve)
    *(.note.GNU-stack)
    *(.gnu.lto_*)
  }
}
