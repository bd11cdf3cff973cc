# One static library per source folder. A module sees only its own headers and those of the
# modules it declares (and theirs, transitively): every module gets an include folder of links
# to exactly those source folders, so including a header of an undeclared module fails to build.
#
#   slip_module(vehicle USES platform track LATE race)
#
# LATE names modules defined further up the stack that this one calls back into (a vehicle playing a
# clip through the race's sound manager). They are linked and made visible by slip_finish_modules()
# once every module exists; static libraries may depend on each other in a cycle.
function(slip_module name)
  cmake_parse_arguments(M "" "" "USES;LIBS;LATE" ${ARGN})
  set_property(GLOBAL PROPERTY SLIP_LATE_${name} "${M_LATE}")
  set_property(GLOBAL APPEND PROPERTY SLIP_MODULES ${name})
  set(closure ${name})
  foreach(dep IN LISTS M_USES)
    get_property(dep_closure GLOBAL PROPERTY SLIP_CLOSURE_${dep})
    if(NOT dep_closure)
      message(FATAL_ERROR "module ${name} uses ${dep}, which is not defined yet: order add_subdirectory")
    endif()
    list(APPEND closure ${dep_closure})
  endforeach()
  list(REMOVE_DUPLICATES closure)
  set_property(GLOBAL PROPERTY SLIP_CLOSURE_${name} "${closure}")

  set(farm ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${farm})
  foreach(mod IN LISTS closure)
    file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${mod} ${farm}/${mod} SYMBOLIC)
  endforeach()

  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    set(sources ${PROJECT_SOURCE_DIR}/cmake/empty.cpp)
  endif()
  add_library(slip_${name} STATIC ${sources})
  target_include_directories(slip_${name} PUBLIC ${farm})
  set(dep_targets)
  foreach(dep IN LISTS M_USES)
    list(APPEND dep_targets slip_${dep})
  endforeach()
  target_link_libraries(slip_${name} PUBLIC ${dep_targets} ${M_LIBS})
endfunction()

function(slip_finish_modules)
  get_property(modules GLOBAL PROPERTY SLIP_MODULES)
  foreach(name IN LISTS modules)
    get_property(late GLOBAL PROPERTY SLIP_LATE_${name})
    foreach(dep IN LISTS late)
      get_property(dep_closure GLOBAL PROPERTY SLIP_CLOSURE_${dep})
      if(NOT dep_closure)
        message(FATAL_ERROR "module ${name} calls into ${dep}, which is not defined")
      endif()
      foreach(mod IN LISTS dep_closure)
        if(NOT EXISTS ${CMAKE_BINARY_DIR}/include/${name}/${mod})
          file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${mod} ${CMAKE_BINARY_DIR}/include/${name}/${mod} SYMBOLIC)
        endif()
      endforeach()
      target_link_libraries(slip_${name} PUBLIC slip_${dep})
    endforeach()
  endforeach()
endfunction()

# Tests for a module: every *_test.cpp below tests/<name>/ goes into one binary run by ctest.
function(slip_module_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # support/ holds the environment every test binary shares; the sanitizer suppressions are the game's.
  add_executable(test_${name} ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/test_environment.cpp
                 ${PROJECT_SOURCE_DIR}/src/lsan_suppressions.cpp)
  target_link_libraries(test_${name} PRIVATE slip_${name} ${ARGN} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # One variable only: the discovery script splits a list of them and keeps the first.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SLIP_DATA_DIR=${PROJECT_SOURCE_DIR}/data")
endfunction()
