; A first look at a unit, then a firmware load. Run it from this folder: _LF names the
; file relative to the working directory.
_TC "^M"
_QC "VER"
_AL "1" _DM "This unit runs firmware older than 1.0: load the new firmware first."
_AG "1" _DM "The unit is in loader mode and answers version 1 or later."
; Load demo-firmware.bin at address 8000, stamped with the file's date, then give the unit
; one second after the data instead of four.
_LP 1
_LF demo-firmware.bin
_LA 8000
_LV DATE
_LD
_QC "VER"
_FI
