# The SIMD kernels: Highway (Debian's libhwy-dev), each kernel source compiled
# for every target Highway has for the architecture and chosen at run time.
# Only Highway's headers are used: common/hwy_targets.cpp stands in for its
# shared library, whose start costs every program some 3 ms.
find_package(PkgConfig REQUIRED)
pkg_check_modules(HWY REQUIRED libhwy)

# Every translation unit that includes Highway sees the same targets, so the
# one switch (common/lanes_isa.h) knows what every kernel was built for:
# - all attainable targets, the portable emulation included, so tests can
#   run each one and ARM keeps a portable path beside NEON and SVE;
# - AVX-512 with the Ice Lake additions (AVX3_DL) beside plain AVX-512;
# - no SSSE3: every x86 processor of the last fifteen years has SSE4, which
#   the kernels' 32-bit multiplies and unsigned maxima need;
# - no SVE: its vectors have no size the compiler knows, so they cannot be
#   kept in arrays or members, which is how the kernels hold their chains.
#   ARM runs NEON.
add_library(sim_simd INTERFACE)
target_include_directories(sim_simd INTERFACE ${HWY_INCLUDE_DIRS})
target_compile_definitions(
  sim_simd INTERFACE HWY_COMPILE_ALL_ATTAINABLE HWY_WANT_AVX3_DL
                     "HWY_DISABLED_TARGETS=(HWY_SSSE3|HWY_SVE|HWY_SVE2|HWY_SVE_256|HWY_SVE2_128)")

# Kernel sources are built at -O3 (outside Debug): at -O2 GCC keeps Highway's
# vectors of a chain array in memory. Call from the directory that adds them.
function(sim_kernel_sources)
  set_source_files_properties(${ARGN} DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}
                              PROPERTIES COMPILE_OPTIONS "$<$<NOT:$<CONFIG:Debug>>:-O3>")
endfunction()
