# qp_idl_identity(<idl> <header>): generates a C++ header with the COM identity (library, interfaces and
# coclasses: names, ids, versions, help strings) declared in an IDL file.
# qp_compile_typelib(<idl> <tlb>): compiles an IDL file into a type library with widl (win32 target), for a
# resource script to embed as TYPELIB 1.

function(_qp_idl_guid_initializer text out)
  string(REPLACE "-" "" hex "${text}")
  string(LENGTH "${hex}" length)
  if(NOT length EQUAL 32 OR NOT hex MATCHES "^[0-9A-Fa-f]+$")
    message(FATAL_ERROR "not a GUID: ${text}")
  endif()
  string(SUBSTRING "${hex}" 0 8 d1)
  string(SUBSTRING "${hex}" 8 4 d2)
  string(SUBSTRING "${hex}" 12 4 d3)
  set(bytes "")
  foreach(offset RANGE 16 30 2)
    string(SUBSTRING "${hex}" ${offset} 2 byte)
    list(APPEND bytes "0x${byte}")
  endforeach()
  list(JOIN bytes ", " bytes)
  set(${out} "{0x${d1}, 0x${d2}, 0x${d3}, {${bytes}}}" PARENT_SCOPE)
endfunction()

function(qp_idl_identity idl header)
  file(READ ${idl} text)
  get_filename_component(idl_name ${idl} NAME)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${idl})
  # Each declaration is an attribute block [ ... ] followed by library/interface/coclass <Name>.
  string(REGEX MATCHALL "\\[[^]]*uuid\\([^)]*\\)[^]]*\\][ \t\r\n]*(library|interface|coclass)[ \t\r\n]+[A-Za-z_][A-Za-z0-9_]*" blocks "${text}")
  if(NOT blocks)
    message(FATAL_ERROR "${idl}: no declaration with a uuid found")
  endif()
  set(body "")
  set(interfaces "")
  foreach(block IN LISTS blocks)
    string(REGEX MATCH "(library|interface|coclass)[ \t\r\n]+([A-Za-z_][A-Za-z0-9_]*)$" _ "${block}")
    set(kind ${CMAKE_MATCH_1})
    set(name ${CMAKE_MATCH_2})
    string(REGEX MATCH "uuid\\(([^)]*)\\)" _ "${block}")
    set(uuid ${CMAKE_MATCH_1})
    string(REGEX MATCH "version\\(([0-9]+)\\.([0-9]+)\\)" _ "${block}")
    set(major ${CMAKE_MATCH_1})
    set(minor ${CMAKE_MATCH_2})
    string(REGEX MATCH "helpstring\\(\"([^\"]*)\"\\)" _ "${block}")
    set(help "${CMAKE_MATCH_1}")
    if(NOT uuid OR "${major}" STREQUAL "" OR "${help}" STREQUAL "")
      message(FATAL_ERROR "${idl}: ${kind} ${name} needs uuid, version and helpstring")
    endif()
    _qp_idl_guid_initializer("${uuid}" guid)
    string(TOUPPER "${uuid}" uuid_upper)
    if(kind STREQUAL "interface")
      # Interfaces of this library add no members to IDispatch; declare them for C++ with their ids.
      if(NOT text MATCHES "interface[ \t\r\n]+${name}[ \t\r\n]*:[ \t\r\n]*IDispatch[ \t\r\n]*{[ \t\r\n]*}")
        message(FATAL_ERROR "${idl}: interface ${name} must derive from IDispatch and add no members")
      endif()
      string(REPLACE "-" "" hex "${uuid}")
      set(uuid_args "0x")
      string(SUBSTRING "${hex}" 0 8 part)
      string(APPEND uuid_args "${part}")
      string(SUBSTRING "${hex}" 8 4 part)
      string(APPEND uuid_args ", 0x${part}")
      string(SUBSTRING "${hex}" 12 4 part)
      string(APPEND uuid_args ", 0x${part}")
      foreach(offset RANGE 16 30 2)
        string(SUBSTRING "${hex}" ${offset} 2 part)
        string(APPEND uuid_args ", 0x${part}")
      endforeach()
      string(APPEND interfaces
        "namespace quillpost {\n"
        "struct ${name} : IDispatch {\n"
        " protected:\n"
        "  ~${name}() = default;\n"
        "};\n"
        "}  // namespace quillpost\n"
        "__CRT_UUID_DECL(quillpost::${name}, ${uuid_args})\n\n")
    endif()
    string(APPEND body
      "struct ${name}Identity {\n"
      "  static constexpr const char* Kind = \"${kind}\";\n"
      "  static constexpr const char* Name = \"${name}\";\n"
      "  static constexpr const char16_t* NameW = u\"${name}\";\n"
      "  static constexpr GUID Id = ${guid};\n"
      "  static constexpr const char* IdText = \"{${uuid_upper}}\";\n"
      "  static constexpr WORD MajorVersion = ${major};\n"
      "  static constexpr WORD MinorVersion = ${minor};\n"
      "  static constexpr const char* HelpString = \"${help}\";\n"
      "  static constexpr const char16_t* HelpStringW = u\"${help}\";\n"
      "};\n\n")
  endforeach()
  file(CONFIGURE OUTPUT ${header} CONTENT
"// Generated from ${idl_name} by cmake/QuillpostIdl.cmake. Do not edit.\n#pragma once\n\n#include <winapi.h>\n\nnamespace quillpost::identity {\n\n${body}}  // namespace quillpost::identity\n\n${interfaces}" @ONLY)
endfunction()

function(qp_compile_typelib idl tlb)
  find_path(QP_OAIDL_DIR oaidl.idl PATHS /usr/include/wine/wine/windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  find_path(QP_STDOLE2_DIR stdole2.tlb PATHS /usr/lib/i386-linux-gnu/wine/i386-windows NO_CMAKE_FIND_ROOT_PATH REQUIRED)
  get_filename_component(tlb_name ${tlb} NAME)
  add_custom_command(OUTPUT ${tlb}
    COMMAND ${QP_WIDL} --win32 -I ${QP_OAIDL_DIR} -L ${QP_STDOLE2_DIR} -t -o ${tlb} ${idl}
    DEPENDS ${idl}
    COMMENT "Compiling the type library ${tlb_name}")
endfunction()
