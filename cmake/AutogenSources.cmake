# Qt's moc step of a target runs again only when a file it has already read changes (CMake
# 3.25 makes it depend on its own depfile alone), so a header with Q_OBJECT that a
# CONFIGURE_DEPENDS glob adds to an existing build is never run through moc and the link
# misses its vtable. When the list of sources differs from the last configure, the moc step's
# stamp is removed, so the next build runs it.
function(penvira_autogen_follows_sources target)
  set(list_file ${CMAKE_CURRENT_BINARY_DIR}/${target}_sources.txt)
  string(REPLACE ";" "\n" content "${ARGN}")
  set(previous "")
  if(EXISTS ${list_file})
    file(READ ${list_file} previous)
  endif()
  if(NOT previous STREQUAL "${content}\n")
    file(REMOVE ${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp)
    file(WRITE ${list_file} "${content}\n")
  endif()
endfunction()
