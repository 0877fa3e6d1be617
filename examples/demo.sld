; A first look at a unit: make sure it is in loader mode, ask its version, and say
; what it means. Lines that start with a semicolon are comments.
_TC "^M"
_QC "VER"
_AL "1" _DM "This unit runs firmware older than 1.0: load the new firmware first."
_AG "1" _DM "The unit is in loader mode and answers version 1 or later."
_SC "VER"
_DY 2
_FI
