# cmake -DOUTPUT=<file> [-DLINES=<n>] -P GenerateOrcl.cmake
#
# Writes the sample data of the file source: made-up trades of one share, one per line,
# three comma-separated fields: seconds since midnight, price, volume
#   34203,61.27,1200
# A fixed seed makes every build write the same file.
if(NOT OUTPUT)
    message(FATAL_ERROR "GenerateOrcl.cmake: OUTPUT is required")
endif()
if(NOT LINES)
    set(LINES 3000)
endif()

set(seed 20240611)
set(time 34200)       # 09:30:00
set(price_cents 6127)
set(text "")

# A linear congruential generator, small enough for CMake's 64-bit integer arithmetic.
macro(next_random)
    math(EXPR seed "(${seed} * 1103515245 + 12345) % 2147483648")
endmacro()

math(EXPR last "${LINES} - 1")
foreach(i RANGE ${last})
    next_random()
    math(EXPR time "${time} + 1 + (${seed} / 65536) % 9")
    next_random()
    math(EXPR price_cents "${price_cents} + (${seed} / 65536) % 25 - 12")
    if(price_cents LESS 3000)
        set(price_cents 3000)
    endif()
    next_random()
    math(EXPR volume "100 * (1 + (${seed} / 65536) % 60)")
    math(EXPR dollars "${price_cents} / 100")
    math(EXPR cents "${price_cents} % 100")
    if(cents LESS 10)
        set(cents "0${cents}")
    endif()
    string(APPEND text "${time},${dollars}.${cents},${volume}\n")
endforeach()

file(WRITE ${OUTPUT}.tmp "${text}")
file(RENAME ${OUTPUT}.tmp ${OUTPUT})
