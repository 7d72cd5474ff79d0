# Sourced by the build scripts (test.sh, run.sh, test.d/*.sh): compile through ccache when it is
# installed, so that a second build, another clone or another stage reuses the objects (JUCE's
# above all). Sets cmake_launcher to the options for cmake's configure step (empty without ccache,
# or with CCACHE_DISABLE=1, which measures a cold build).
cmake_launcher=()
ccache_off=${CCACHE_DISABLE:-}
if command -v ccache >/dev/null 2>&1 && [[ ${ccache_off,,} =~ ^(|0|false|disable|no)$ ]]; then
  cmake_launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
  # Paths below the source folder are hashed as relative ones, so clones share their objects;
  # precompiled headers are cacheable only with this sloppiness.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD}
  export CCACHE_SLOPPINESS=${CCACHE_SLOPPINESS:-pch_defines,time_macros,include_file_mtime,include_file_ctime}
fi
