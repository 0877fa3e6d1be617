_SC "x"
_QC VER
_XX
;comment
_LF missing.bin
_LD
_AG "a" _DM "b"
