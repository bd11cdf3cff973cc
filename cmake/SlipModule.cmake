# One static library per source folder. A module sees only its own headers and those of the
# modules it declares (and theirs, transitively): every module gets an include folder of links
# to exactly those source folders, so including a header of an undeclared module fails to build.
# Modules are declared bottom-up, each naming only modules declared before it, so the libraries
# form no cycle and every library appears once on a link line.
#
#   slip_module(vehicle USES platform track)
#
# A lower module that must tell a higher one something declares a small interface in its own
# folder (track/race_view.h, track/race_links.h, vehicle/race_hooks.h); the higher module
# registers the implementation when the race scene is built.
function(slip_module name)
  cmake_parse_arguments(M "" "" "USES;LIBS" ${ARGN})
  if(M_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "module ${name}: unknown arguments ${M_UNPARSED_ARGUMENTS}")
  endif()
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

  # The links are made afresh, so that a module dropped from USES stops being visible (each link
  # is removed on its own: never a recursive removal through links into the sources).
  set(farm ${CMAKE_BINARY_DIR}/include/${name})
  file(MAKE_DIRECTORY ${farm})
  file(GLOB old_links LIST_DIRECTORIES true ${farm}/*)
  foreach(link IN LISTS old_links)
    if(IS_SYMLINK ${link})
      file(REMOVE ${link})
    endif()
  endforeach()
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

# The rule above, checked when the build is configured: a file of `module` that includes a header
# of `forbidden` must fail to compile, and the same file must compile with the include folder of
# `forbidden` itself (so the failure is the missing header, nothing else). `header` must include
# nothing itself.
function(slip_check_boundary module forbidden header)
  set(dir ${CMAKE_BINARY_DIR}/boundary_check)
  set(source ${dir}/includes_${forbidden}.cpp)
  file(WRITE ${source} "#include \"${header}\"\nint main() { return 0; }\n")
  try_compile(seen ${dir}/${module}_${forbidden} SOURCES ${source}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_BINARY_DIR}/include/${module}")
  if(seen)
    message(FATAL_ERROR "module boundary: ${module}/ can include ${header}, but does not use ${forbidden}")
  endif()
  try_compile(allowed ${dir}/${forbidden}_${forbidden} SOURCES ${source}
    CMAKE_FLAGS "-DINCLUDE_DIRECTORIES=${CMAKE_BINARY_DIR}/include/${forbidden}")
  if(NOT allowed)
    message(FATAL_ERROR "module boundary check: ${header} does not compile even inside ${forbidden}/")
  endif()
endfunction()

# Tests for a module: every *_test.cpp below tests/<name>/ goes into one binary run by ctest.
# A module's tests that stage a whole race scene name a higher module to link instead, one whose
# closure holds the module (each library then appears once on the link line).
function(slip_module_tests name)
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${name}/*.cpp)
  if(NOT sources)
    return()
  endif()
  # support/ holds the environment every test binary shares; the sanitizer suppressions are the game's.
  add_executable(test_${name} ${sources} ${CMAKE_CURRENT_SOURCE_DIR}/support/test_environment.cpp
                 ${PROJECT_SOURCE_DIR}/src/lsan_suppressions.cpp)
  set(libs slip_${name})
  foreach(higher IN LISTS ARGN)
    get_property(higher_closure GLOBAL PROPERTY SLIP_CLOSURE_${higher})
    if(NOT name IN_LIST higher_closure)
      message(FATAL_ERROR "tests of ${name} link ${higher}, which does not use ${name}")
    endif()
    set(libs slip_${higher})
  endforeach()
  target_link_libraries(test_${name} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
  target_include_directories(test_${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  # One variable only: the discovery script splits a list of them and keeps the first.
  gtest_discover_tests(test_${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "SLIP_DATA_DIR=${PROJECT_SOURCE_DIR}/data")
endfunction()
