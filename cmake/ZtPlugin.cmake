# zt_add_plugin(<target> NAME <file base name> EXPORTS datasource|pack SOURCES ... [OUTPUT_DIR dir])
# Builds a plug-in the console can bind by name: no "lib" prefix, hidden visibility, every
# symbol resolved at link time, and a version script that exports the ABI names only (a
# C++ library otherwise exports weak template symbols that pin it in memory, so a replaced
# library would never really be reloaded).
set(ZT_DATASOURCE_EXPORTS Initialize Uninitialize Connect Disconnect AddMetric DeleteMetric
    GetAvailableInstances RefreshMetrics RefreshAll GetValue GetBoundsValue GetLastError
    GetLastConnectionError ZtAbiVersion)
set(ZT_PACK_EXPORTS ShowConnection GetConnectionInfoForDatasources ConnectionAvailable
    GetRefreshIntervalLimitWarning OnConnectionCantRetrieveMetricWarning ZtAbiVersion)

function(zt_add_plugin target)
  cmake_parse_arguments(PLUGIN "" "NAME;EXPORTS;OUTPUT_DIR" "SOURCES" ${ARGN})
  if(PLUGIN_EXPORTS STREQUAL "datasource")
    set(names ${ZT_DATASOURCE_EXPORTS})
  elseif(PLUGIN_EXPORTS STREQUAL "pack")
    set(names ${ZT_PACK_EXPORTS})
  else()
    message(FATAL_ERROR "zt_add_plugin(${target}): EXPORTS must be datasource or pack")
  endif()
  if(NOT PLUGIN_NAME)
    set(PLUGIN_NAME ${target})
  endif()
  list(JOIN names "; " joined)
  set(script ${CMAKE_CURRENT_BINARY_DIR}/${target}.map)
  file(WRITE ${script} "{ global: ${joined}; local: *; };\n")

  add_library(${target} MODULE ${PLUGIN_SOURCES})
  set_target_properties(${target} PROPERTIES
    PREFIX "" OUTPUT_NAME ${PLUGIN_NAME} SUFFIX ".so"
    CXX_VISIBILITY_PRESET hidden C_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON
    LINK_DEPENDS ${script})
  if(PLUGIN_OUTPUT_DIR)
    set_target_properties(${target} PROPERTIES LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_OUTPUT_DIR})
  endif()
  target_compile_options(${target} PRIVATE -fvisibility=hidden -fno-gnu-unique)
  target_link_options(${target} PRIVATE -Wl,--no-undefined -Wl,-Bsymbolic
                      -Wl,--version-script=${script})
endfunction()
