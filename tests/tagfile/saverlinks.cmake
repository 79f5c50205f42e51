# The save helper runs where no track, fix or album exists; a model class
# linked into it would mean the file-writing layer reaches the model again.
# Run by CTest as: cmake -DNM=<nm> -DSAVER=<sorvanel-saver> -P saverlinks.cmake
execute_process(COMMAND ${NM} -C ${SAVER}
    OUTPUT_VARIABLE symbols
    RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} cannot read ${SAVER}")
endif()
string(REPLACE "\n" ";" lines "${symbols}")
set(found "")
foreach(line IN LISTS lines)
    if(line MATCHES "(^|[^A-Za-z0-9_])(Track|Fix|Album|Tags)(::|$)")
        list(APPEND found "${line}")
    endif()
endforeach()
if(found)
    list(JOIN found "\n" found)
    message(FATAL_ERROR "sorvanel-saver links model classes:\n${found}")
endif()
