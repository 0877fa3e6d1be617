# The version of the build machine's JSON library (see nlohmann_jsonConfig.cmake here).
include(/usr/share/cmake/nlohmann_json/nlohmann_jsonConfigVersion.cmake)
