# cmake -DTREE=<static files> -DDEST=<demo dir> -DPROGRAMS=<file=folder;...> [-DFILES=<file=folder;...>]
#       -P LayOutDemo.cmake
file(MAKE_DIRECTORY ${DEST})

# Static files: templates, data, configuration. The library index and saved plans belong
# to the user once the tree exists, so they are only created when missing.
file(GLOB_RECURSE static_files RELATIVE ${TREE} ${TREE}/*)
foreach(rel ${static_files})
    get_filename_component(name ${rel} NAME)
    if(name STREQUAL ".keep")
        get_filename_component(folder ${rel} DIRECTORY)
        file(MAKE_DIRECTORY ${DEST}/${folder})
        continue()
    endif()
    if(name STREQUAL "demo.qe_config" AND EXISTS ${DEST}/${rel})
        continue()
    endif()
    configure_file(${TREE}/${rel} ${DEST}/${rel} COPYONLY)
endforeach()

foreach(entry ${PROGRAMS})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 program)
    list(GET pair 1 folder)
    file(MAKE_DIRECTORY ${DEST}/${folder})
    file(COPY ${program} DESTINATION ${DEST}/${folder}
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
endforeach()

# Generated data files (no execute permission).
foreach(entry ${FILES})
    string(REPLACE "=" ";" pair ${entry})
    list(GET pair 0 file)
    list(GET pair 1 folder)
    file(MAKE_DIRECTORY ${DEST}/${folder})
    file(COPY ${file} DESTINATION ${DEST}/${folder})
endforeach()
