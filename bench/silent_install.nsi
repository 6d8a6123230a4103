; The NSIS installer of bench/silent_install.sh: the payload folder PAYLOAD, solid
; LZMA with its default dictionary (8 MB), the 64-bit Unicode stub, written to
; OUTPUT. Installed with /S /D=FOLDER.
;   makensis -DPAYLOAD=FOLDER -DOUTPUT=FILE bench/silent_install.nsi
Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
Name "Payload"
OutFile "${OUTPUT}"
InstallDir "$TEMP\Payload"
RequestExecutionLevel user
Section
  SetOutPath "$INSTDIR"
  File /r "${PAYLOAD}/*"
SectionEnd
