# Sourced by the build scripts (test.sh, run.sh, test.d/*.sh): sets cmake_launcher to the options
# for cmake's configure step. Every compile and link goes through tools/jobslot.sh, which shares
# one job budget between builds that tools/test.sh runs side by side, and compiles go through ccache
# when it is installed, so that a second build, another clone or another stage reuses the objects
# (JUCE's above all). CCACHE_DISABLE=1 leaves ccache out, to measure a cold build.
jobslot="$(pwd)/tools/jobslot.sh"
compile_launcher="$jobslot"
ccache_off=${CCACHE_DISABLE:-}
if command -v ccache >/dev/null 2>&1 && [[ ${ccache_off,,} =~ ^(|0|false|disable|no)$ ]]; then
  compile_launcher="$jobslot;ccache"
  # Paths below the source folder are hashed as relative ones, so clones share their objects;
  # precompiled headers are cacheable only with this sloppiness.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
cmake_launcher=(
  "-DCMAKE_C_COMPILER_LAUNCHER=$compile_launcher" "-DCMAKE_CXX_COMPILER_LAUNCHER=$compile_launcher"
  "-DCMAKE_C_LINKER_LAUNCHER=$jobslot" "-DCMAKE_CXX_LINKER_LAUNCHER=$jobslot")
unset jobslot compile_launcher ccache_off
