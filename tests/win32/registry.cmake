# The registry tests run the tools and the host as further processes sharing the registry file, and the
# typed access helpers' test uses the COM platform's headers.
foreach(tool IN ITEMS reg regsvr32 oehost)
  if(TARGET ${tool})
    foreach(test IN ITEMS winsim_registry_test winsim_registry_tool_test)
      if(TARGET ${test})
        add_dependencies(${test} ${tool})
      endif()
    endforeach()
  endif()
endforeach()
if(TARGET winsim_registry_access_test)
  target_link_libraries(winsim_registry_access_test PRIVATE qp_com)
endif()
