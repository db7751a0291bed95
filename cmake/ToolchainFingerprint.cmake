# The compiler and the system headers a build folder was made with, as one
# fingerprint on every compile line. Ninja tracks each header a source
# includes, but an upgrade of the C library's or the compiler's packages
# gives the headers their packaged time stamps, older than the objects, so
# nothing would be rebuilt and objects made with the old headers would stay
# (and, where the old headers were wrong, stay unlinkable). A changed
# fingerprint changes every compile line, and Ninja rebuilds what it built.
# The definition names nothing the code reads.
execute_process(COMMAND ${CMAKE_CXX_COMPILER} --version
                OUTPUT_VARIABLE _compiler ERROR_QUIET)
set(_headers "")
find_program(_dpkg_query dpkg-query)
if(_dpkg_query)
  # The packages that hold the headers every source includes, whichever are
  # installed: the C library's, the kernel's, the C++ library's, MinGW-w64's.
  execute_process(
      COMMAND ${_dpkg_query} -W -f=\${Package}=\${Version}\n
              libc6-dev linux-libc-dev libstdc++-*-dev mingw-w64-common mingw-w64-i686-dev
              mingw-w64-x86-64-dev
      OUTPUT_VARIABLE _headers ERROR_QUIET)
endif()
string(SHA256 _fingerprint "${_compiler}${_headers}")
string(SUBSTRING "${_fingerprint}" 0 16 _fingerprint)
add_compile_definitions(VELOMIRE_TOOLCHAIN_FINGERPRINT=${_fingerprint})
