# Unity builds (PENVIRA_UNITY_BUILD): a target's files are compiled in batches of
# PENVIRA_UNITY_BATCH_SIZE, each batch one translation unit. Files of one batch share their
# anonymous namespaces and file-local macros, so helpers local to a file need names of their
# own; a file that cannot share a batch is marked SKIP_UNITY_BUILD_INCLUSION where it is listed.
function(penvira_unity_build target)
  if(PENVIRA_UNITY_BUILD)
    set_target_properties(${target} PROPERTIES
      UNITY_BUILD ON
      UNITY_BUILD_BATCH_SIZE ${PENVIRA_UNITY_BATCH_SIZE})
  endif()
endfunction()
