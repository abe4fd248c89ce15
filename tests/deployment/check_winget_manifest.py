#!/usr/bin/env python3
"""Checks the winget manifest that the build wrote (cmake/winget.cmake):

    check_winget_manifest.py MANIFEST_DIR INSTALLER README [--mutations]

MANIFEST_DIR holds the three files of a multi-file manifest (version,
installer, default locale); INSTALLER is the installer the build made the
manifest for; README is the README.md whose tables the manifest must agree
with.

1. The structure, as winget's schema of the manifest's version (1.12.0)
   has it, for the fields a manifest of this package can carry: required
   fields, types (a version is text, never a number), patterns, enumerations,
   lengths, no unknown and no repeated field, the three files' names and their
   common identity. winget's own validator (`winget validate`) does not run
   on Linux; this is the part of it that this package needs.
2. Two installers, one for each scope, both INSTALLER: `Scope: machine`
   passing exactly `/ALLUSERS` as its Custom switch, `Scope: user` exactly
   `/CURRENTUSER`, and no other switch naming a scope; the same
   InstallerUrl, InstallerSha256 the SHA-256 of INSTALLER, the architecture
   the one of INSTALLER's PE header. INSTALLER's own manifest asks for
   asInvoker (a standard user can start it); the machine installer is
   "elevatesSelf" (it restarts itself through the UAC prompt) and the user
   installer carries no ElevationRequirement (it needs no rights and works
   with them too).
3. The switches of each installer (its own over the root's, one switch at a
   time, as winget takes them) are forms the README's switch table lists, the
   log and location ones with winget's token in double quotes; both silent
   modes are unattended; winget's command line (mode, log, location) never
   carries `/D=`, which must come last and winget does not always put the
   location last.
4. ExpectedReturnCodes are exactly the codes that the README's exit-code table
   gives a winget response, with that response.
5. AppsAndFeaturesEntries carries the DisplayName, Publisher and
   DisplayVersion of the README's Apps & Features table, and DisplayVersion
   is the package version.

With --mutations it damages the files, the README and the installer one way
at a time (a changed hash, a code dropped, a switch renamed, an unquoted
version, a scope's installer missing or given the other scope's switch, ...)
and fails unless every damage is caught: the check itself is checked.

Needs PyYAML (Debian's python3-yaml, installed by .ci/install-deps).
"""
import hashlib
import os
import re
import struct
import sys

try:
    import yaml
except ImportError:
    print("FAIL: this check needs PyYAML (Debian: python3-yaml; bash .ci/install-deps installs it) "
          f"for {sys.executable}")
    sys.exit(1)

MANIFEST_VERSION = "1.12.0"
PACKAGE_IDENTIFIER = "Gorbel.Vorn"
# The switches that make a run unattended (README, "Switches"): winget's
# silent modes must pass one of them, or the installer would show its dialogs.
UNATTENDED_SWITCHES = {"/S", "/SILENT", "/VERYSILENT"}
# The installer of each scope, told its scope by its Custom switch (README,
# "Switches"); winget's --scope picks the installer.
SCOPE_SWITCHES = {"machine": "/ALLUSERS", "user": "/CURRENTUSER"}

# ------------------------------------------------------------------ schema
# The patterns and enumerations of winget's manifest schema 1.12.0
# (schemas/JSON/manifests/v1.12.0 in microsoft/winget-cli).
ID_PATTERN = r'^[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}(\.[^\.\s\\/:\*\?"<>\|\x01-\x1f]{1,32}){1,7}$'
VERSION_PATTERN = r'^[^\\/:\*\?"<>\|\x01-\x1f]+$'
LOCALE_PATTERN = r'^([a-zA-Z]{2,3}|[iI]-[a-zA-Z]+|[xX]-[a-zA-Z]{1,8})(-[a-zA-Z]{1,8})*$'
URL_PATTERN = r'^([Hh][Tt][Tt][Pp][Ss]?)://.+$'
SHA256_PATTERN = r'^[A-Fa-f0-9]{64}$'
UINT16 = r'(0|[1-9][0-9]{0,3}|[1-5][0-9]{4}|6[0-4][0-9]{3}|65[0-4][0-9]{2}|655[0-2][0-9]|6553[0-5])'
MANIFEST_VERSION_PATTERN = rf'^{UINT16}(\.{UINT16}){{2}}$'
OS_VERSION_PATTERN = rf'^{UINT16}(\.{UINT16}){{0,3}}$'
FILE_EXTENSION_PATTERN = r'^[^\\/:\*\?"<>\|\x01-\x1f]+$'

INSTALLER_TYPES = ["msix", "msi", "appx", "exe", "zip", "inno", "nullsoft", "wix", "burn", "pwa", "portable"]
ARCHITECTURES = ["x86", "x64", "arm", "arm64", "neutral"]
RETURN_RESPONSES = [
    "packageInUse", "packageInUseByApplication", "installInProgress", "fileInUse", "missingDependency",
    "diskFull", "insufficientMemory", "invalidParameter", "noNetwork", "contactSupport",
    "rebootRequiredToFinish", "rebootRequiredForInstall", "rebootInitiated", "cancelledByUser",
    "alreadyInstalled", "downgrade", "blockedByPolicy", "systemNotSupported", "custom",
]


class Text:
    """A string field: winget reads every scalar as text, and a YAML number
    or date (2.9, 1.10, 2003-05-06) is not the text it looks like."""

    def __init__(self, pattern=None, min_length=1, max_length=None, enum=None, const=None):
        self.pattern, self.min_length, self.max_length = pattern, min_length, max_length
        self.enum, self.const = enum, const

    def check(self, value, where, errors):
        if not isinstance(value, str):
            errors.append(f"{where}: must be text, YAML read {type(value).__name__} {value!r} (quote it)")
            return
        if self.const is not None and value != self.const:
            errors.append(f"{where}: must be {self.const!r}, is {value!r}")
        if self.enum is not None and value not in self.enum:
            errors.append(f"{where}: {value!r} is not one of {', '.join(self.enum)}")
        if len(value) < self.min_length:
            errors.append(f"{where}: shorter than {self.min_length} characters")
        if self.max_length is not None and len(value) > self.max_length:
            errors.append(f"{where}: longer than {self.max_length} characters")
        if self.pattern is not None and not re.search(self.pattern, value):
            errors.append(f"{where}: {value!r} does not match the schema's pattern {self.pattern}")


class Integer:
    def __init__(self, minimum, maximum, forbidden=()):
        self.minimum, self.maximum, self.forbidden = minimum, maximum, forbidden

    def check(self, value, where, errors):
        if not isinstance(value, int) or isinstance(value, bool):
            errors.append(f"{where}: must be an integer, YAML read {type(value).__name__} {value!r}")
        elif not self.minimum <= value <= self.maximum or value in self.forbidden:
            errors.append(f"{where}: {value} is out of the schema's range")


class Boolean:
    def check(self, value, where, errors):
        if not isinstance(value, bool):
            errors.append(f"{where}: must be true or false, YAML read {value!r}")


class List:
    def __init__(self, item, max_items=None, min_items=0, unique=True):
        self.item, self.max_items, self.min_items, self.unique = item, max_items, min_items, unique

    def check(self, value, where, errors):
        if not isinstance(value, list):
            errors.append(f"{where}: must be a list, YAML read {type(value).__name__}")
            return
        if len(value) < self.min_items:
            errors.append(f"{where}: needs at least {self.min_items} item(s)")
        if self.max_items is not None and len(value) > self.max_items:
            errors.append(f"{where}: more than {self.max_items} items")
        if self.unique:
            seen = []
            for item in value:
                if item in seen:
                    errors.append(f"{where}: {item!r} is listed twice")
                seen.append(item)
        for i, item in enumerate(value):
            self.item.check(item, f"{where}[{i}]", errors)


class Object:
    """A mapping with known fields; `Any()` marks a field this package does
    not use, allowed by the schema but not looked into here."""

    def __init__(self, fields, required=()):
        self.fields, self.required = fields, required

    def check(self, value, where, errors):
        if not isinstance(value, dict):
            errors.append(f"{where}: must be a mapping, YAML read {type(value).__name__}")
            return
        for name in self.required:
            if name not in value:
                errors.append(f"{where}: the required field {name} is missing")
        for name, item in value.items():
            if name not in self.fields:
                errors.append(f"{where}: {name!r} is not a field of the {MANIFEST_VERSION} schema here")
            elif item is not None:  # the schema allows null for every optional field
                self.fields[name].check(item, f"{where}.{name}", errors)


class Any:
    def check(self, value, where, errors):
        pass


def installer_fields():
    """The fields an installer may carry, at the manifest's root (for every
    installer) or in one installer."""
    switch = Text(max_length=512)
    return {
        "InstallerLocale": Text(LOCALE_PATTERN, max_length=20),
        "Platform": List(Text(enum=["Windows.Desktop", "Windows.Universal"]), max_items=2),
        "MinimumOSVersion": Text(OS_VERSION_PATTERN),
        "InstallerType": Text(enum=INSTALLER_TYPES),
        "NestedInstallerType": Any(),
        "NestedInstallerFiles": Any(),
        "Scope": Text(enum=["user", "machine"]),
        "InstallModes": List(Text(enum=["interactive", "silent", "silentWithProgress"]), max_items=3),
        "InstallerSwitches": Object({
            "Silent": switch, "SilentWithProgress": switch, "Interactive": switch, "InstallLocation": switch,
            "Log": switch, "Upgrade": switch, "Custom": Text(max_length=2048), "Repair": switch,
        }),
        "InstallerSuccessCodes": List(Integer(-2147483648, 4294967295, forbidden=(0,)), max_items=16),
        "ExpectedReturnCodes": List(Object({
            "InstallerReturnCode": Integer(-2147483648, 4294967295, forbidden=(0,)),
            "ReturnResponse": Text(enum=RETURN_RESPONSES),
            "ReturnResponseUrl": Text(URL_PATTERN, max_length=2048),
        }, required=("InstallerReturnCode", "ReturnResponse")), max_items=128, unique=False),
        "UpgradeBehavior": Text(enum=["install", "uninstallPrevious", "deny"]),
        "Commands": List(Text(max_length=40), max_items=16),
        "Protocols": List(Text(max_length=2048), max_items=64),
        "FileExtensions": List(Text(FILE_EXTENSION_PATTERN, max_length=64), max_items=512),
        "Dependencies": Any(),
        "PackageFamilyName": Any(),
        "ProductCode": Text(max_length=255),
        "Capabilities": Any(),
        "RestrictedCapabilities": Any(),
        "Markets": Any(),
        "InstallerAbortsTerminal": Boolean(),
        "ReleaseDate": Any(),
        "InstallLocationRequired": Boolean(),
        "RequireExplicitUpgrade": Boolean(),
        "DisplayInstallWarnings": Boolean(),
        "UnsupportedOSArchitectures": List(Text(enum=["x86", "x64", "arm", "arm64"])),
        "UnsupportedArguments": List(Text(enum=["log", "location"])),
        "AppsAndFeaturesEntries": List(Object({
            "DisplayName": Text(max_length=256),
            "Publisher": Text(max_length=256),
            "DisplayVersion": Text(max_length=128),
            "ProductCode": Text(max_length=255),
            "UpgradeCode": Text(max_length=255),
            "InstallerType": Text(enum=INSTALLER_TYPES),
        }), max_items=128),
        "ElevationRequirement": Text(enum=["elevationRequired", "elevationProhibited", "elevatesSelf"]),
        "InstallationMetadata": Any(),
        "DownloadCommandProhibited": Boolean(),
        "RepairBehavior": Text(enum=["modify", "uninstaller", "installer"]),
        "ArchiveBinariesDependOnPath": Boolean(),
        "Authentication": Any(),
    }


def identity_fields(manifest_type):
    return {
        "PackageIdentifier": Text(ID_PATTERN, max_length=128),
        "PackageVersion": Text(VERSION_PATTERN, max_length=128),
        "ManifestType": Text(const=manifest_type),
        "ManifestVersion": Text(MANIFEST_VERSION_PATTERN, const=MANIFEST_VERSION),
    }


VERSION_SCHEMA = Object(
    {**identity_fields("version"), "DefaultLocale": Text(LOCALE_PATTERN, max_length=20)},
    required=("PackageIdentifier", "PackageVersion", "DefaultLocale", "ManifestType", "ManifestVersion"))

LOCALE_URL = Text(URL_PATTERN, max_length=2048)
DEFAULT_LOCALE_SCHEMA = Object({
    **identity_fields("defaultLocale"),
    "PackageLocale": Text(LOCALE_PATTERN, max_length=20),
    "Publisher": Text(min_length=2, max_length=256),
    "PublisherUrl": LOCALE_URL, "PublisherSupportUrl": LOCALE_URL, "PrivacyUrl": LOCALE_URL,
    "Author": Text(min_length=2, max_length=256),
    "PackageName": Text(min_length=2, max_length=256),
    "PackageUrl": LOCALE_URL,
    "License": Text(min_length=3, max_length=512),
    "LicenseUrl": LOCALE_URL,
    "Copyright": Text(min_length=3, max_length=512),
    "CopyrightUrl": LOCALE_URL,
    "ShortDescription": Text(min_length=3, max_length=256),
    "Description": Text(min_length=3, max_length=10000),
    "Moniker": Text(max_length=40),
    "Tags": List(Text(max_length=40), max_items=16),
    "Agreements": Any(), "ReleaseNotes": Text(max_length=10000), "ReleaseNotesUrl": LOCALE_URL,
    "PurchaseUrl": LOCALE_URL, "InstallationNotes": Text(max_length=10000), "Documentations": Any(),
    "Icons": Any(),
}, required=("PackageIdentifier", "PackageVersion", "PackageLocale", "Publisher", "PackageName", "License",
             "ShortDescription", "ManifestType", "ManifestVersion"))

ONE_INSTALLER = Object({
    **installer_fields(),
    "Architecture": Text(enum=ARCHITECTURES),
    "InstallerUrl": Text(URL_PATTERN, max_length=2048),
    "InstallerSha256": Text(SHA256_PATTERN),
    "SignatureSha256": Text(SHA256_PATTERN),
}, required=("Architecture", "InstallerUrl", "InstallerSha256"))

INSTALLER_SCHEMA = Object({
    **identity_fields("installer"),
    **installer_fields(),
    "Channel": Text(max_length=16),
    "Installers": List(ONE_INSTALLER, min_items=1, max_items=1024, unique=False),
}, required=("PackageIdentifier", "PackageVersion", "Installers", "ManifestType", "ManifestVersion"))


# ------------------------------------------------------------------- YAML
class StrictLoader(yaml.SafeLoader):
    """A safe loader that refuses a field given twice (winget refuses it; a
    plain YAML loader keeps the last one silently)."""


def _mapping(loader, node, deep=False):
    keys = set()
    for key_node, _ in node.value:
        key = loader.construct_object(key_node, deep=deep)
        if key in keys:
            raise yaml.constructor.ConstructorError(
                None, None, f"the field {key!r} is given twice", key_node.start_mark)
        keys.add(key)
    return yaml.SafeLoader.construct_mapping(loader, node, deep)


StrictLoader.add_constructor(yaml.resolver.BaseResolver.DEFAULT_MAPPING_TAG,
                             lambda loader, node: _mapping(loader, node, deep=True))


def parse(name, text, errors):
    try:
        document = yaml.load(text, Loader=StrictLoader)
    except yaml.YAMLError as error:
        errors.append(f"{name}: not valid YAML: {error}")
        return None
    if not isinstance(document, dict):
        errors.append(f"{name}: is not a mapping")
        return None
    return document


# ----------------------------------------------------------------- README
def markdown_tables(text):
    """Every table of the README as (header cells, rows of cells)."""
    tables, lines = [], text.splitlines()
    i = 0
    while i < len(lines):
        if lines[i].startswith("|") and i + 1 < len(lines) and re.match(r"^\|[\s:|-]+\|$", lines[i + 1].strip()):
            cells = lambda line: [c.strip() for c in line.strip().strip("|").split("|")]
            header, rows = cells(lines[i]), []
            i += 2
            while i < len(lines) and lines[i].startswith("|"):
                rows.append(cells(lines[i]))
                i += 1
            tables.append((header, rows))
        else:
            i += 1
    return tables


def backticked(cell):
    return re.findall(r"`([^`]+)`", cell)


class Readme:
    """What the README's tables say: the switch forms, the exit codes with
    their winget responses, the Apps & Features entry's values."""

    def __init__(self, text, errors):
        self.switch_forms, self.codes, self.responses, self.entry = set(), [], {}, {}
        tables = markdown_tables(text)
        switch_tables = [t for t in tables if t[0] and t[0][0] == "Switch"]
        code_tables = [t for t in tables if t[0] and t[0][0] == "Code" and "winget" in t[0]]
        entry_tables = [t for t in tables if t[0][:2] == ["Value", "Data"]]
        for kind, found in (("switch table (first column 'Switch')", switch_tables),
                            ("exit-code table (columns 'Code' ... 'winget')", code_tables),
                            ("Apps & Features table (columns 'Value', 'Data')", entry_tables)):
            if len(found) != 1:
                errors.append(f"README: expected one {kind}, found {len(found)}")
        if switch_tables:
            for row in switch_tables[0][1]:
                self.switch_forms.update(form.upper() for form in backticked(row[0]))
        if code_tables:
            header, rows = code_tables[0]
            column = header.index("winget")
            for row in rows:
                if not re.fullmatch(r"\d+", row[0]):
                    errors.append(f"README: exit code {row[0]!r} is not a number")
                    continue
                code = int(row[0])
                if code in self.codes:
                    errors.append(f"README: exit code {code} has two rows")
                self.codes.append(code)
                response = backticked(row[column]) if column < len(row) else []
                if len(response) > 1:
                    errors.append(f"README: exit code {code} names more than one winget response")
                elif response:
                    if response[0] not in RETURN_RESPONSES:
                        errors.append(f"README: exit code {code}: {response[0]!r} is not a winget ReturnResponse")
                    self.responses[code] = response[0]
        if entry_tables:
            for row in entry_tables[0][1]:
                values = backticked(row[1]) if len(row) > 1 else []
                if row[0] in ("DisplayName", "DisplayVersion", "Publisher") and len(values) == 1:
                    self.entry[row[0]] = values[0]
            for name in ("DisplayName", "DisplayVersion", "Publisher"):
                if name not in self.entry:
                    errors.append(f"README: the Apps & Features table gives no backticked {name}")


# ---------------------------------------------------------------- checks
def split_switches(value):
    """A switch value as the installer reads it: blank-separated, a double-
    quoted part kept whole."""
    return re.findall(r'(?:[^\s"]|"[^"]*")+', value)


def normalised(switch):
    """`/LOG="<LOGPATH>"` -> `/LOG="PATH"`, as the README writes a value."""
    return re.sub(r"<(LOGPATH|INSTALLPATH)>", "path", switch).upper()


def pe_architecture(data):
    """winget's architecture of a PE file, from its COFF header's Machine."""
    if len(data) < 0x40 or data[:2] != b"MZ":
        return None
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        return None
    machine = struct.unpack_from("<H", data, offset + 4)[0]
    return {0x14C: "x86", 0x8664: "x64", 0x1C4: "arm", 0xAA64: "arm64"}.get(machine, f"machine 0x{machine:x}")


def check(files, installer_name, installer_bytes, readme_text):
    """Every check; returns the list of what is wrong (empty: all is well)."""
    errors = []
    readme = Readme(readme_text, errors)

    # -- the three files and their identity
    documents = {}
    for name, text in sorted(files.items()):
        if not name.endswith(".yaml"):
            errors.append(f"{name}: a manifest directory holds only the manifest's .yaml files")
            continue
        document = parse(name, text, errors)
        if document is not None:
            documents[name] = document
    by_type = {}
    for name, document in documents.items():
        by_type.setdefault(document.get("ManifestType"), []).append((name, document))
    for manifest_type in ("version", "installer", "defaultLocale"):
        if len(by_type.get(manifest_type, [])) != 1:
            errors.append(f"expected one manifest of type {manifest_type}, found {len(by_type.get(manifest_type, []))}")
    for manifest_type in by_type:
        if manifest_type not in ("version", "installer", "defaultLocale"):
            errors.append(f"a manifest of type {manifest_type!r}: this package has only version, installer and "
                          "defaultLocale manifests")
    if errors and not all(len(by_type.get(t, [])) == 1 for t in ("version", "installer", "defaultLocale")):
        return errors
    (version_name, version), = by_type["version"]
    (installer_file, installer_manifest), = by_type["installer"]
    (locale_name, locale), = by_type["defaultLocale"]
    VERSION_SCHEMA.check(version, version_name, errors)
    INSTALLER_SCHEMA.check(installer_manifest, installer_file, errors)
    DEFAULT_LOCALE_SCHEMA.check(locale, locale_name, errors)

    identifier = version.get("PackageIdentifier")
    package_version = version.get("PackageVersion")
    if identifier != PACKAGE_IDENTIFIER:
        errors.append(f"{version_name}: PackageIdentifier is {identifier!r}, not {PACKAGE_IDENTIFIER!r}")
    for name, document in ((installer_file, installer_manifest), (locale_name, locale)):
        for field in ("PackageIdentifier", "PackageVersion", "ManifestVersion"):
            if document.get(field) != version.get(field):
                errors.append(f"{name}: {field} is {document.get(field)!r}, the version manifest's is "
                              f"{version.get(field)!r}")
    if locale.get("PackageLocale") != version.get("DefaultLocale"):
        errors.append(f"{locale_name}: PackageLocale {locale.get('PackageLocale')!r} is not the version "
                      f"manifest's DefaultLocale {version.get('DefaultLocale')!r}")
    expected_names = {f"{identifier}.yaml": version_name, f"{identifier}.installer.yaml": installer_file,
                      f"{identifier}.locale.{version.get('DefaultLocale')}.yaml": locale_name}
    for expected, actual in expected_names.items():
        if expected != actual:
            errors.append(f"{actual}: winget's community repository names this file {expected}")

    # -- the installers: one for each scope, the same file
    installers = installer_manifest.get("Installers") or []
    if not isinstance(installers, list) or not all(isinstance(item, dict) for item in installers):
        errors.append(f"{installer_file}: Installers must be a list of installers")
        return unique(errors)
    by_scope = {}
    for index, installer in enumerate(installers):
        scope, _ = inherited(installer_manifest, index, installer, "Scope")
        if scope is None:
            errors.append(f"{installer_file}: Installers[{index}] has no Scope: winget's --scope would never pick "
                          "it, and without --scope it could pick either")
        by_scope.setdefault(scope, []).append(index)
    for scope in SCOPE_SWITCHES:
        found = len(by_scope.get(scope, []))
        if found != 1:
            errors.append(f"{installer_file}: expected one installer with Scope: {scope}, found {found}")
    addresses = {installer.get("InstallerUrl") for installer in installers}
    if len(addresses) > 1:
        errors.append(f"{installer_file}: the installers have different InstallerUrl values "
                      f"({', '.join(sorted(map(str, addresses)))}): both scopes are the one installer file")
    named = re.fullmatch(r"vorn-(.+)-setup(-signed)?\.exe", installer_name)
    if not named or named.group(1) != package_version:
        errors.append(f"{installer_name} is not the installer of version {package_version!r}")
    sha256 = hashlib.sha256(installer_bytes).hexdigest()
    architecture = pe_architecture(installer_bytes)
    level = execution_level(installer_bytes)
    if level != "asInvoker":
        errors.append(f"{installer_name} asks for {level or 'no execution level'} in its manifest, not asInvoker: "
                      "a standard user could not start it for Scope: user, and winget could not leave the "
                      "elevation of Scope: machine to it (elevatesSelf)")
    for index, installer in enumerate(installers):
        scope, _ = inherited(installer_manifest, index, installer, "Scope")
        name = f"{installer_file}: Installers[{index}] (Scope: {scope})"
        if str(installer.get("InstallerSha256", "")).lower() != sha256:
            errors.append(f"{name}: InstallerSha256 is {installer.get('InstallerSha256')}, "
                          f"{installer_name} has {sha256.upper()}")
        if installer.get("Architecture") != architecture:
            errors.append(f"{name}: Architecture is {installer.get('Architecture')!r}, "
                          f"{installer_name} is {architecture}")
        installer_type, where = inherited(installer_manifest, index, installer, "InstallerType")
        if installer_type != "exe":
            errors.append(f"{installer_file}: {where} must be exe: winget then passes only the manifest's own "
                          "switches")
        elevation, where = inherited(installer_manifest, index, installer, "ElevationRequirement")
        if scope == "machine" and elevation != "elevatesSelf":
            errors.append(f"{name}: ElevationRequirement is {elevation!r}: for every user of the machine the "
                          "installer restarts itself elevated through the UAC prompt (elevatesSelf)")
        if scope == "user" and elevation is not None:
            errors.append(f"{name}: ElevationRequirement is {elevation!r} ({where}): for the running account "
                          "alone the installer needs no administrator rights and works with them too, so it "
                          "carries none (elevated, winget would install it into the profile of the administrator "
                          "who typed the password; prohibited, winget would refuse it from an elevated shell)")
        check_switches(installer_manifest, index, installer, scope, readme, installer_file, errors)
        check_return_codes(installer_manifest, index, installer, readme, installer_file, errors)
        check_entry(installer_manifest, index, installer, readme, package_version, installer_file, errors)
    for form in UNATTENDED_SWITCHES | set(SCOPE_SWITCHES.values()):
        if form not in readme.switch_forms:
            errors.append(f"README: the switch table does not list {form}")
    return unique(errors)


def unique(errors):
    """The errors in their order, each once: a field at the manifest's root
    is every installer's, and is reported once."""
    return list(dict.fromkeys(errors))


def inherited(installer_manifest, index, installer, name):
    """(value, where it is given) of a field of one installer, inherited from
    the manifest's root as winget inherits it."""
    if name in installer:
        return installer[name], f"Installers[{index}].{name}"
    return installer_manifest.get(name), name


def switches_of(installer_manifest, index, installer):
    """{kind: (value, where)}: winget takes each switch from the installer,
    else from the manifest's root, one switch at a time."""
    merged = {}
    for source, prefix in ((installer_manifest, "InstallerSwitches"),
                           (installer, f"Installers[{index}].InstallerSwitches")):
        switches = source.get("InstallerSwitches")
        if isinstance(switches, dict):
            for kind, value in switches.items():
                merged[kind] = (value, f"{prefix}.{kind}")
    return merged


def execution_level(data):
    """The requestedExecutionLevel of the manifest embedded in a PE file."""
    found = re.search(rb'<requestedExecutionLevel\s+level="(\w+)"', data)
    return found.group(1).decode() if found else None


def check_switches(installer_manifest, index, installer, scope, readme, installer_file, errors):
    switches = switches_of(installer_manifest, index, installer)
    for kind in ("Silent", "SilentWithProgress", "Log", "InstallLocation"):
        if not isinstance(switches.get(kind, (None,))[0], str):
            errors.append(f"{installer_file}: InstallerSwitches.{kind} is missing")
    for kind, (value, where) in sorted(switches.items()):
        if not isinstance(value, str):
            continue
        parts = split_switches(value)
        for part in parts:
            if normalised(part) not in readme.switch_forms:
                errors.append(f"{installer_file}: {where}: {part} is not a form the README's switch table lists "
                              f"({', '.join(sorted(readme.switch_forms))})")
            if part.upper().startswith("/D="):
                errors.append(f"{installer_file}: {where}: /D= must be the last switch of the line and winget "
                              "does not always put it last: use /DIR=\"...\"")
            if part.upper() in SCOPE_SWITCHES.values() and kind != "Custom":
                errors.append(f"{installer_file}: {where}: {part} chooses a scope: only the Custom switch of the "
                              "installer of that scope passes it")
        token = {"Log": "<LOGPATH>", "InstallLocation": "<INSTALLPATH>"}.get(kind)
        if token is not None:
            if not any(part.endswith(f'="{token}"') for part in parts):
                errors.append(f"{installer_file}: {where} must carry {token} in double quotes (a path may have "
                              "blanks)")
        elif kind in ("Silent", "SilentWithProgress") and not any(part.upper() in UNATTENDED_SWITCHES
                                                                  for part in parts):
            errors.append(f"{installer_file}: {where} has none of the unattended switches "
                          f"{', '.join(sorted(UNATTENDED_SWITCHES))}: the installer would show its dialogs")
    if scope in SCOPE_SWITCHES:
        custom, where = switches.get("Custom", (None, f"Installers[{index}].InstallerSwitches.Custom"))
        expected = SCOPE_SWITCHES[scope]
        if not isinstance(custom, str) or [part.upper() for part in split_switches(custom)] != [expected]:
            errors.append(f"{installer_file}: {where} of the installer with Scope: {scope} is {custom!r}, not "
                          f"{expected}: this switch alone tells the installer the scope winget chose")


def check_return_codes(installer_manifest, index, installer, readme, installer_file, errors):
    codes, where = inherited(installer_manifest, index, installer, "ExpectedReturnCodes")
    declared = {}
    for item in codes or []:
        if isinstance(item, dict):
            code = item.get("InstallerReturnCode")
            if code in declared:
                errors.append(f"{installer_file}: {where} lists {code} twice")
            declared[code] = item.get("ReturnResponse")
    for code, response in sorted(readme.responses.items()):
        if code not in declared:
            errors.append(f"{installer_file}: {where} lacks {code} ({response} in the README)")
        elif declared[code] != response:
            errors.append(f"{installer_file}: {where} gives {code} the response {declared[code]}, the README "
                          f"{response}")
    for code, response in sorted(declared.items(), key=lambda item: str(item[0])):
        if code not in readme.codes:
            errors.append(f"{installer_file}: {where} declares {code}, which the README's exit-code table does "
                          "not list")
        elif code not in readme.responses:
            errors.append(f"{installer_file}: {where} declares {code} as {response}, which the README's "
                          "exit-code table gives no winget response")


def check_entry(installer_manifest, index, installer, readme, package_version, installer_file, errors):
    entries, where = inherited(installer_manifest, index, installer, "AppsAndFeaturesEntries")
    entries = entries or []
    if len(entries) != 1 or not isinstance(entries[0], dict):
        errors.append(f"{installer_file}: expected one item in {where}, found {len(entries)}")
        return
    for name, value in sorted(readme.entry.items()):
        if entries[0].get(name) != value:
            errors.append(f"{installer_file}: {where} {name} is {entries[0].get(name)!r}, the README's entry "
                          f"has {value!r}")
    if entries[0].get("DisplayVersion") != package_version:
        errors.append(f"{installer_file}: {where} DisplayVersion {entries[0].get('DisplayVersion')!r} is not "
                      f"PackageVersion {package_version!r}")


# -------------------------------------------------------------- mutations
def mutations(files, readme_text, installer_bytes):
    """(what, expected words in an error, changed files, changed README[,
    changed installer]): one damage each, which check() must report."""
    installer = next(name for name in files if name.endswith(".installer.yaml"))
    locale = next(name for name in files if ".locale." in name)
    version = next(name for name in files if name.count(".") == 2)

    def edit(name, old, new, count=1):
        text = files[name]
        if old not in text:
            raise SystemExit(f"FAIL: mutation: {old!r} is not in {name}; the mutations need updating")
        changed = dict(files)
        changed[name] = text.replace(old, new, count)
        return changed

    def edit_readme(old, new):
        if old not in readme_text:
            raise SystemExit(f"FAIL: mutation: {old!r} is not in the README; the mutations need updating")
        return readme_text.replace(old, new, 1)

    sha = re.search(r"InstallerSha256: (\S+)", files[installer]).group(1)
    other_sha = ("0" if sha[0] != "0" else "1") + sha[1:]
    block_1638 = re.search(r"- InstallerReturnCode: 1638\n  ReturnResponse: \w+\n", files[installer]).group(0)
    row_1618 = re.search(r"^\| 1618 \|.*\n", readme_text, re.M).group(0)
    without_locale = {name: text for name, text in files.items() if name != locale}
    # The user installer's item of the list: its first line and every
    # indented line after it.
    user_block = re.search(r"^- [^\n]*\n(?:  [^\n]*\n)*?  Scope: user\n(?:  [^\n]*\n)*", files[installer],
                           re.M).group(0)
    row_currentuser = re.search(r"^\| `/CURRENTUSER` \|.*\n", readme_text, re.M).group(0)

    def edit_bytes(old, new):
        if old not in installer_bytes:
            raise SystemExit(f"FAIL: mutation: {old!r} is not in the installer; the mutations need updating")
        return installer_bytes.replace(old, new)
    return [
        ("another installer's hash", ["InstallerSha256"], edit(installer, sha, other_sha), readme_text),
        ("a return code dropped", ["lacks 1638"], edit(installer, block_1638, ""), readme_text),
        ("a return code with another response", ["1638"],
         edit(installer, "ReturnResponse: downgrade", "ReturnResponse: alreadyInstalled"), readme_text),
        ("a README row dropped", ["1618"], files, edit_readme(row_1618, "")),
        ("a response the schema lacks", ["ReturnResponse"],
         edit(installer, "ReturnResponse: diskFull", "ReturnResponse: diskIsFull"), readme_text),
        ("a switch the README does not list", ["/LOGFILE"],
         edit(installer, 'Log: /LOG="<LOGPATH>"', 'Log: /LOGFILE="<LOGPATH>"'), readme_text),
        ("the log path unquoted", ["double quotes"],
         edit(installer, 'Log: /LOG="<LOGPATH>"', "Log: /LOG=<LOGPATH>"), readme_text),
        ("the location as /D=", ["/D="],
         edit(installer, 'InstallLocation: /DIR="<INSTALLPATH>"', "InstallLocation: /D=<INSTALLPATH>"),
         readme_text),
        ("a silent mode that is not unattended", ["unattended"],
         edit(installer, "Silent: /VERYSILENT", "Silent: /SUPPRESSMSGBOXES"), readme_text),
        ("a version YAML reads as a number", ["PackageVersion", "text"],
         edit(version, "PackageVersion: '2.9'", "PackageVersion: 2.9"), readme_text),
        ("a field given twice", ["twice"],
         edit(installer, "  Scope: machine\n", "  Scope: machine\n  Scope: user\n"), readme_text),
        ("a misspelt field", ["ExpectedReturnCode'"],
         edit(installer, "ExpectedReturnCodes:", "ExpectedReturnCode:"), readme_text),
        ("a value out of its enumeration", ["Scope"], edit(installer, "Scope: machine", "Scope: everyone"),
         readme_text),
        ("another architecture", ["Architecture"], edit(installer, "Architecture: x86", "Architecture: x64"),
         readme_text),
        ("another schema version in one file", ["ManifestVersion"],
         edit(locale, f"ManifestVersion: {MANIFEST_VERSION}", "ManifestVersion: 1.10.0"), readme_text),
        ("a required field missing", ["License"], edit(locale, "License: Freeware\n", ""), readme_text),
        ("a manifest file missing", ["defaultLocale"], without_locale, readme_text),
        ("another DisplayName in the README", ["DisplayName"], files,
         edit_readme("| DisplayName | `Vorn` |", "| DisplayName | `Vorn 2.9` |")),
        ("another DisplayVersion in the manifest", ["DisplayVersion"],
         edit(installer, "  DisplayVersion: '2.9'", "  DisplayVersion: '2.9.0'"), readme_text),
        # The two scopes.
        ("a missing user installer", ["one installer with Scope: user, found 0"],
         edit(installer, user_block, ""), readme_text),
        ("two machine installers", ["one installer with Scope: machine, found 2"],
         edit(installer, "  Scope: user\n", "  Scope: machine\n"), readme_text),
        ("an installer without a scope", ["Installers[1] has no Scope"],
         edit(installer, "  Scope: user\n", ""), readme_text),
        ("the machine installer with the user's switch", ["Scope: machine", "/ALLUSERS"],
         edit(installer, "Custom: /ALLUSERS", "Custom: /CURRENTUSER"), readme_text),
        ("the user installer with the machine's switch", ["Scope: user", "/CURRENTUSER"],
         edit(installer, "Custom: /CURRENTUSER", "Custom: /ALLUSERS"), readme_text),
        ("a scope switch beside another switch", ["Scope: user", "/CURRENTUSER"],
         edit(installer, "Custom: /CURRENTUSER", "Custom: /CURRENTUSER /NOICONS"), readme_text),
        ("a scope switch for every installer", ["InstallerSwitches.Silent", "/ALLUSERS chooses a scope"],
         edit(installer, "  Silent: /VERYSILENT\n", "  Silent: /VERYSILENT /ALLUSERS\n"), readme_text),
        ("a user installer marked elevatesSelf", ["(Scope: user)", "ElevationRequirement is 'elevatesSelf'"],
         edit(installer, "    Custom: /CURRENTUSER\n",
              "    Custom: /CURRENTUSER\n  ElevationRequirement: elevatesSelf\n"), readme_text),
        ("a user installer that winget would elevate", ["(Scope: user)", "'elevationRequired'"],
         edit(installer, "    Custom: /CURRENTUSER\n",
              "    Custom: /CURRENTUSER\n  ElevationRequirement: elevationRequired\n"), readme_text),
        ("elevatesSelf for every installer", ["(Scope: user)", "ElevationRequirement is 'elevatesSelf'"],
         edit(installer, "InstallerType: exe\n", "InstallerType: exe\nElevationRequirement: elevatesSelf\n"),
         readme_text),
        ("a machine installer without elevatesSelf", ["(Scope: machine)", "ElevationRequirement is None"],
         edit(installer, "  ElevationRequirement: elevatesSelf\n", ""), readme_text),
        ("the user installer at another address", ["different InstallerUrl"],
         edit(installer, user_block, user_block.replace("InstallerUrl: ", "InstallerUrl: https://other.invalid/?")),
         readme_text),
        ("the user installer with another hash", ["Installers[1] (Scope: user)", "InstallerSha256"],
         edit(installer, user_block, user_block.replace(sha, other_sha)), readme_text),
        ("the scope switch missing from the README", ["/CURRENTUSER is not a form the README's switch table lists"],
         files, edit_readme(row_currentuser, "")),
        ("an installer that asks for administrator rights", ["requireAdministrator", "not asInvoker"], files,
         readme_text, edit_bytes(b'level="asInvoker"', b'level="requireAdministrator"')),
    ]


def main(argv):
    run_mutations = "--mutations" in argv
    arguments = [a for a in argv[1:] if a != "--mutations"]
    if len(arguments) != 3:
        print(__doc__.split("\n\n")[1])
        return 2
    manifest_dir, installer_path, readme_path = arguments
    files = {}
    for name in sorted(os.listdir(manifest_dir)):
        with open(os.path.join(manifest_dir, name), encoding="utf-8") as file:
            files[name] = file.read()
    with open(installer_path, "rb") as file:
        installer_bytes = file.read()
    with open(readme_path, encoding="utf-8") as file:
        readme_text = file.read()
    installer_name = os.path.basename(installer_path)

    errors = check(files, installer_name, installer_bytes, readme_text)
    for error in errors:
        print(f"FAIL: {error}")
    if errors:
        return 1
    installer_manifest = yaml.load(next(t for n, t in files.items() if n.endswith(".installer.yaml")),
                                   Loader=StrictLoader)
    print(f"{manifest_dir}: {len(files)} files of schema {MANIFEST_VERSION}, InstallerSha256 of {installer_name} "
          f"({hashlib.sha256(installer_bytes).hexdigest().upper()}), "
          f"{len(installer_manifest.get('ExpectedReturnCodes', []))} return codes and the switches of the README, "
          "an installer for each scope: "
          + ", ".join(f"{item.get('Scope')} {item.get('InstallerSwitches', {}).get('Custom')}"
                      for item in installer_manifest["Installers"]))
    url = installer_manifest["Installers"][0].get("InstallerUrl", "")
    if "example.invalid" in url:
        print(f"note: InstallerUrl is the placeholder {url} (configure with -DVORN_DOWNLOAD_URL=https://...)")
    if not run_mutations:
        return 0

    uncaught = 0
    for what, words, changed_files, changed_readme, *changed_installer in mutations(files, readme_text,
                                                                                   installer_bytes):
        found = check(changed_files, installer_name, (changed_installer or [installer_bytes])[0], changed_readme)
        hits = [e for e in found if all(w in e for w in words)]
        if hits:
            print(f"caught: {what}: {hits[0]}")
        else:
            uncaught += 1
            print(f"FAIL: not caught: {what} (expected an error naming {', '.join(words)}; got {found or 'none'})")
    return 1 if uncaught else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
