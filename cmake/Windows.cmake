# What the Windows build adds (cross-built with MinGW-w64, see mingw-w64-x86_64.cmake): programs
# that are one file each, 32-byte vector code that cannot fault on Windows' stack alignment, and
# the programs run under Wine when they are cross-built. Included from the top CMakeLists.txt
# before any target.

# A program that is one file: the compiler's own libraries (libgcc, libstdc++, winpthread) and
# zlib linked in, so that it imports only DLLs every Windows has.
add_link_options(-static)
set(ZLIB_USE_STATIC_LIBS ON)
# Release programs without their symbol table, which is more than half of such a file.
add_link_options($<$<CONFIG:Release,MinSizeRel>:-s>)
# Windows aligns the stack to 16 bytes and GCC cannot align it to 32 for the 32-byte vector
# copies: the assembler writes every aligned vector move as an unaligned one, which costs nothing
# on memory that is aligned and does not fault on memory that is not.
add_compile_options(-Wa,-muse-unaligned-vector-move)

# The DLLs a program may import: those every Windows has (the system's own, and the C runtime
# msvcrt.dll that MinGW-w64 links to). A program that needs another system DLL adds it here.
set(ZELBRIN_WINDOWS_SYSTEM_DLLS
    kernel32.dll user32.dll gdi32.dll comdlg32.dll comctl32.dll shell32.dll advapi32.dll
    ole32.dll msvcrt.dll
    CACHE STRING "The DLLs the Windows programs may import")

if(CMAKE_CROSSCOMPILING)
  # Paths of this machine as a program under Wine sees them: Wine's drive Z: is the root of the
  # file system. Test programs are given their files' paths this way.
  set(ZELBRIN_TARGET_ROOT "Z:")
  set(ZELBRIN_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix)
  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    set(CMAKE_CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/cmake/wine-run.sh ${ZELBRIN_WINEPREFIX})
  endif()
else()
  set(ZELBRIN_TARGET_ROOT "")
endif()

# A program that is shipped: it goes to bin/ beside the others (copying that folder's programs is
# the whole installation), and a test checks its imports.
function(zelbrin_windows_program target)
  set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  if(NOT ZELBRIN_BUILD_TESTS)
    return()
  endif()
  add_test(NAME ${target}_imports_only_system_dlls
           COMMAND ${PROJECT_SOURCE_DIR}/tests/windows/check_imports.sh ${CMAKE_OBJDUMP}
                   $<TARGET_FILE:${target}> ${ZELBRIN_WINDOWS_SYSTEM_DLLS})
endfunction()
