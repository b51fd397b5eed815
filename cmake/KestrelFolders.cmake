# One CMake target per folder of src/, with its dependencies declared.
#
# A folder's target sees the headers of its own folder and of the folders it
# depends on, and nothing else: each target has an include root of its own in
# the build tree that holds a link to its folder alone, so an #include of a
# folder that is not declared fails to build. Includes keep their full path
# ("KestrelProtocol/Model/Ticket.hpp").
#
#   kestrel_folder(KestrelCore/TicketStore
#     DEPENDS KestrelProtocol/Model            # its public headers use these
#     PRIVATE_DEPENDS KestrelCore/Redactor     # only its sources do
#     LIBRARIES ... PRIVATE_LIBRARIES ...)     # outside libraries, the same way
#
# The target is named after the folder with "." for "/"
# (KestrelCore.TicketStore). A folder without sources is a header-only target.

function(kestrel_folder_target out folder)
  string(REPLACE "/" "." name "${folder}")
  set(${out} "${name}" PARENT_SCOPE)
endfunction()

function(kestrel_folder folder)
  cmake_parse_arguments(arg "" "" "DEPENDS;PRIVATE_DEPENDS;LIBRARIES;PRIVATE_LIBRARIES;EXCLUDE" ${ARGN})
  kestrel_folder_target(target "${folder}")
  set(source_folder "${PROJECT_SOURCE_DIR}/src/${folder}")
  file(GLOB sources CONFIGURE_DEPENDS "${source_folder}/*.cpp")
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources "${source_folder}/${excluded}")
  endforeach()

  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  get_filename_component(parent "${root}/${folder}" DIRECTORY)
  file(MAKE_DIRECTORY "${parent}")
  if(NOT EXISTS "${root}/${folder}")
    file(CREATE_LINK "${source_folder}" "${root}/${folder}" SYMBOLIC)
  endif()

  set(public_deps "")
  foreach(dep IN LISTS arg_DEPENDS)
    kestrel_folder_target(dep_target "${dep}")
    list(APPEND public_deps "${dep_target}")
  endforeach()
  set(private_deps "")
  foreach(dep IN LISTS arg_PRIVATE_DEPENDS)
    kestrel_folder_target(dep_target "${dep}")
    list(APPEND private_deps "${dep_target}")
  endforeach()

  string(REGEX REPLACE "/.*" "" layer "${folder}")
  set_property(GLOBAL APPEND PROPERTY "KESTREL_LAYER_${layer}" "${target}")

  if(sources)
    add_library(${target} STATIC)
    kestrel_target_sources(${target} "${PROJECT_SOURCE_DIR}/src" ${sources})
    target_include_directories(${target} PUBLIC "${root}")
    target_link_libraries(${target} PUBLIC ${public_deps} ${arg_LIBRARIES} PRIVATE ${private_deps} ${arg_PRIVATE_LIBRARIES})
  else()
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE "${root}")
    target_link_libraries(${target} INTERFACE ${public_deps} ${arg_LIBRARIES})
  endif()
endfunction()

# A layer as one target: every folder target declared under it, for
# programs and tests that use the layer as a whole.
function(kestrel_layer layer)
  get_property(targets GLOBAL PROPERTY "KESTREL_LAYER_${layer}")
  add_library(${layer} INTERFACE)
  target_link_libraries(${layer} INTERFACE ${targets})
endfunction()
