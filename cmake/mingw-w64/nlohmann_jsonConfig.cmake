# The build machine's header-only JSON library (Debian's nlohmann-json3-dev) for a cross build.
# Its own package would put /usr/include on the include path, where the build machine's C
# library would shadow the Windows one; so only its folder is linked into the build tree.
if(NOT TARGET nlohmann_json::nlohmann_json)
    find_path(quillon_host_json_headers nlohmann/json.hpp
              PATHS /usr/include NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH REQUIRED)
    set(quillon_json_include ${CMAKE_BINARY_DIR}/host-headers)
    file(MAKE_DIRECTORY ${quillon_json_include})
    file(CREATE_LINK ${quillon_host_json_headers}/nlohmann ${quillon_json_include}/nlohmann
         SYMBOLIC)
    add_library(nlohmann_json::nlohmann_json INTERFACE IMPORTED)
    set_target_properties(nlohmann_json::nlohmann_json PROPERTIES
                          INTERFACE_INCLUDE_DIRECTORIES ${quillon_json_include})
endif()
