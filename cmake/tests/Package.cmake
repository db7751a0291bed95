# Debian's own checks of the source and binary package: lintian (pedantic)
# and blhc on its build log; the package is built first if `make package`
# has not.
velomire_add_test(package_checks LABELS package TIMEOUT 900 PROPERTIES RESOURCE_LOCK velomire_package
    COMMAND bash ${CMAKE_SOURCE_DIR}/tests/package/check-package.sh ${CMAKE_SOURCE_DIR}/build/deb)
