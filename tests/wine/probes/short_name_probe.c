// Prints the short (8.3) alias of each file or folder named on its command
// line, one a line ("-" when it has none or is not there). Built and run by
// tests/wine/short_names_test.sh:
//   x86_64-w64-mingw32-gcc -municode -o short_name_probe.exe tests/wine/probes/short_name_probe.c
//   wine64 short_name_probe.exe 'Z:\tmp\x\LongFileName.txt'
//
// What Wine 8 does with short names on a Unix-backed drive (tried with a small
// program of this kind): an alias is made for every name that is not itself of
// the 8.3 form, as the first four characters, "~" and three characters of a hash
// of the long name (LongFileName.txt is LONG~LMQ.TXT, "Long Folder Name" is
// LONG~ZAT, a.b.c is A_B~~54C.C); GetShortPathNameW and FindFirstFileW's
// cAlternateFileName give it, GetLongPathNameW turns it back into the long name,
// and opening, reading, finding, moving or asking the attributes of the alias
// reach the long file; creating it with CREATE_NEW fails with 80 (the file
// exists). A file (or folder) of exactly the alias' name can be created once the
// long file has gone and then lives beside it under its own Unix name;
// an exact name wins the lookup while it exists. Renaming the long file away and
// back gives it the same alias again, since the alias is a hash of the name, so
// a name taken through an alias cannot be freed under Wine. Moving another file
// over the alias (rename with replace) replaces the long file, which keeps its
// long name. (Aside: a rename by handle, SetFileInformationByHandle with
// FileRenameInfo, to a bare name without a folder moves the file into the
// current folder under Wine, where Windows keeps it in its own folder; the
// module's renames always name the folder.)
#include <windows.h>
#include <stdio.h>

int wmain(int argc, wchar_t** argv) {
  for (int i = 1; i < argc; i++) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW(argv[i], &found);
    if (search != INVALID_HANDLE_VALUE) FindClose(search);
    const wchar_t* alias = search != INVALID_HANDLE_VALUE ? found.cAlternateFileName : L"";
    wprintf(L"%ls\n", alias[0] != 0 ? alias : L"-");
  }
  return 0;
}
