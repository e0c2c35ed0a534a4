# qp_addin_library(<name> SOURCES <file>... FORMS <form>... RC <rc.in> DEF <def> [IDL <idl>]): a plug-in
# library built from the server's code: its four COM exports (server/exports) and qp_server's class factory,
# registration and plug-in object, with the given sources (the module, and the code that adds its factory)
# and stored forms. IDL gives the library a COM identity of its own: its constants are generated into
# <idl name>_TLB.h on the target's include path and, on win32, its type library is compiled; without IDL the
# library has the add-in's identity. On win32 the resource script RC is configured (@QP_TLB@ names the type
# library) and DEF gives the export ordinals. Sources named *_native.cpp or *_win32.cpp are built on that
# target only.
include(QuillpostIdl)

function(qp_addin_library name)
  cmake_parse_arguments(ARG "" "IDL;RC;DEF" "SOURCES;FORMS" ${ARGN})
  set(sources ${ARG_SOURCES})
  if(QP_TARGET_WIN32)
    list(FILTER sources EXCLUDE REGEX "_native\\.cpp$")
  else()
    list(FILTER sources EXCLUDE REGEX "_win32\\.cpp$")
  endif()
  add_library(${name} SHARED ${PROJECT_SOURCE_DIR}/server/exports/QuillpostOE.cpp ${sources})
  set_target_properties(${name} PROPERTIES PREFIX "")
  target_link_libraries(${name} PRIVATE qp_server)
  qp_target(${name})
  qp_embed_forms(${name} FORMS ${ARG_FORMS})
  if(ARG_IDL)
    get_filename_component(idl_name ${ARG_IDL} NAME_WE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/qp_idl_${name})
    qp_idl_identity(${ARG_IDL} ${generated}/${idl_name}_TLB.h)
    target_include_directories(${name} PRIVATE ${generated})
    set(QP_TLB ${CMAKE_CURRENT_BINARY_DIR}/${idl_name}.tlb)
    if(QP_TARGET_WIN32)
      qp_compile_typelib(${ARG_IDL} ${QP_TLB})
    endif()
  else()
    set(QP_TLB ${PROJECT_BINARY_DIR}/server/QuillpostOE.tlb)
    if(QP_TARGET_WIN32)
      add_dependencies(${name} QuillpostOE)
    endif()
  endif()
  if(QP_TARGET_WIN32)
    configure_file(${ARG_RC} ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc @ONLY)
    set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/${name}.rc PROPERTIES OBJECT_DEPENDS ${QP_TLB})
    target_sources(${name} PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/${name}.rc ${ARG_DEF})
    target_link_options(${name} PRIVATE -Wl,--enable-stdcall-fixup)
  elseif(TARGET sim_oehost_test)
    # The sample test registers the sample scripts' plug-ins.
    add_dependencies(sim_oehost_test ${name} regsvr32)
  endif()
endfunction()
