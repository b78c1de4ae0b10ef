# Unity builds (PENVIRA_UNITY_BUILD): a target's files are compiled in batches, each batch one
# translation unit, so the Qt headers are parsed once a batch instead of once a file.
#
# A batch holds files of one folder only: up to PENVIRA_UNITY_BATCH_SIZE of them, in name
# order. Files of a batch share their anonymous namespaces and file-local macros, so two files
# of one folder must not define the same helper at file scope (scripts/check-unity-names.py,
# run by CTest, says where they do); a new file then moves batches of its own folder only.
# A file that cannot share a batch is marked SKIP_UNITY_BUILD_INCLUSION where it is listed.
function(penvira_unity_build target)
  if(NOT PENVIRA_UNITY_BUILD)
    return()
  endif()
  get_target_property(sources ${target} SOURCES)
  get_target_property(source_dir ${target} SOURCE_DIR)
  foreach(source IN LISTS sources)
    if(NOT source MATCHES "\\.cpp$")
      continue()
    endif()
    get_filename_component(folder "${source}" DIRECTORY)
    if(IS_ABSOLUTE "${folder}")
      file(RELATIVE_PATH folder "${source_dir}" "${folder}")
    endif()
    string(MAKE_C_IDENTIFIER "${target}_${folder}" key)
    if(NOT DEFINED files_${key})
      set(files_${key} 0)
    endif()
    math(EXPR batch "${files_${key}} / ${PENVIRA_UNITY_BATCH_SIZE}")
    math(EXPR files_${key} "${files_${key}} + 1")
    set_source_files_properties("${source}" PROPERTIES UNITY_GROUP "${key}_${batch}")
  endforeach()
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE GROUP)
  # Within a batch every file but the first is, to GCC, an included file: a coroutine frame
  # holding a type of the batch's anonymous namespace would be reported as if it sat in a
  # header. It does not: the batch is the one translation unit that uses it.
  target_compile_options(${target} PRIVATE -Wno-subobject-linkage)
endfunction()
