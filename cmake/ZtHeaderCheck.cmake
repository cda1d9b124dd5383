# Every header compiles on its own: a header that uses a type without including its header
# builds in the unity batches (where a sibling source brought the include along) and breaks
# everywhere else. With ZT_CHECK_HEADERS on, each header gets a source of its own that includes
# only it, compiled (never linked) against the library it belongs to.

# zt_check_headers(<library> <folder>): the headers directly in <folder> (relative to the
# source tree's top), checked against <library>'s include paths and definitions.
function(zt_check_headers library folder)
  if(NOT ZT_CHECK_HEADERS OR NOT TARGET ${library})
    return()
  endif()
  file(GLOB headers CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${folder}/*.h)
  if(NOT headers)
    return()
  endif()
  string(MAKE_C_IDENTIFIER "zt_headers_${folder}" target)
  set(sources)
  foreach(header ${headers})
    string(MAKE_C_IDENTIFIER "${header}" name)
    set(source ${CMAKE_BINARY_DIR}/header-check/${name}.cpp)
    set(text "#include \"${header}\"\n")
    if(EXISTS ${source})
      file(READ ${source} old)
    endif()
    if(NOT old STREQUAL text)
      file(WRITE ${source} "${text}")
    endif()
    list(APPEND sources ${source})
  endforeach()
  add_library(${target} OBJECT ${sources})
  set_target_properties(${target} PROPERTIES UNITY_BUILD OFF AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
  target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}
    $<TARGET_PROPERTY:${library},INTERFACE_INCLUDE_DIRECTORIES>
    $<TARGET_PROPERTY:${library},INCLUDE_DIRECTORIES>)
  target_compile_definitions(${target} PRIVATE
    $<TARGET_PROPERTY:${library},INTERFACE_COMPILE_DEFINITIONS>
    $<TARGET_PROPERTY:${library},COMPILE_DEFINITIONS>)
  # The link interface brings the include paths of what the library's headers use (Qt, pugixml,
  # FreeTDS); an object library is never linked, so nothing else follows from it.
  get_target_property(type ${library} TYPE)
  if(NOT type STREQUAL "MODULE_LIBRARY")
    target_link_libraries(${target} PRIVATE ${library})
  endif()
  target_link_libraries(${target} PRIVATE ${ARGN})
endfunction()

# Every folder of the program's own code against the library that compiles it.
function(zt_check_all_headers)
  zt_check_headers(zt_common common)
  zt_check_headers(zt_qtcommon qtcommon)
  zt_check_headers(zt_core console/core)
  zt_check_headers(zt_core console/core/ports)
  zt_check_headers(zt_forms console/forms)
  zt_check_headers(zt_widgets console/widgets)
  zt_check_headers(zt_widgets console/widgets/draw)
  zt_check_headers(zt_alarms console/alarms)
  foreach(feature program visual options metric history alarms connections main)
    zt_check_headers(zt_ui_${feature} console/ui/${feature})
  endforeach()
  zt_check_headers(zt_sqlserver datasources/sqlserver)
  zt_check_headers(zt_wmi datasources/wmi)
  zt_check_headers(zt_wmi_provider datasources/wmi/provider)
  zt_check_headers(zt_wmi_linux datasources/wmi/provider/linux)
  zt_check_headers(zt_wmi_wsman datasources/wmi/provider/wsman)
  zt_check_headers(zt_pack_morandel connection-pack zt_common Qt6::Widgets)
  zt_check_headers(zt_pack_vellacor connection-pack/sqlserver zt_common Qt6::Widgets)
  zt_check_headers(zt_kelvaris freeze-notifier)
endfunction()
