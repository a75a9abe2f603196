# The Debian package of both programs, made by CPack's DEB generator
# (scripts/package.sh). Its version is project()'s; its dependencies on
# shared libraries come from dpkg-shlibdeps.
set(SIM_PACKAGE_NAME statsim)
set(SIM_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/${SIM_PACKAGE_NAME})

# The copyright file and the changelog Debian Policy asks of every package,
# the changelog compressed without a time stamp, so that builds repeat.
execute_process(COMMAND date -u -R -d "${SIM_RELEASE_DATE}" OUTPUT_VARIABLE SIM_RELEASE_DATE_RFC2822
                OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE dated)
if(NOT dated EQUAL 0)
  message(FATAL_ERROR "SIM_RELEASE_DATE ${SIM_RELEASE_DATE} is not a date")
endif()
string(REGEX REPLACE "\n" "\n " SIM_LICENSE_TEXT " ${SIM_LICENSE_TEXT}")
configure_file(copyright.in ${CMAKE_CURRENT_BINARY_DIR}/copyright @ONLY)
configure_file(changelog.in ${CMAKE_CURRENT_BINARY_DIR}/changelog @ONLY)
add_custom_command(OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
                   COMMAND gzip -9nkf ${CMAKE_CURRENT_BINARY_DIR}/changelog
                   DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog
                   VERBATIM)
add_custom_target(data_changelog ALL DEPENDS ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/copyright ${CMAKE_CURRENT_BINARY_DIR}/changelog.gz
              ${PROJECT_SOURCE_DIR}/docs/command-line.md
        DESTINATION ${SIM_DOC_DIR})

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SIM_PACKAGE_NAME})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${SIM_DEVELOPER})
set(CPACK_PACKAGE_CONTACT ${SIM_MAINTAINER})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "programs for teaching statistical simulation")
set(CPACK_PACKAGE_DESCRIPTION
    "Two desktop programs that simulate a distribution, test the samples with the
chi-squared goodness-of-fit test and show the results as charts: Quillet0.2b
for the power distribution F(x) = x^n, by the maximum of n uniform numbers or
by the inverse function, and Dunmere for the geometric distribution, by
Bernoulli trials, the exponential or the inverse function. Each shows a sample
test, the distribution of the p-values of many tests and the speed of its
generators; Dunmere also the power of the test. Every experiment runs from the
command line too, and saves to a file that opens again in the window.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${SIM_HOMEPAGE})
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The charts' Arial is drawn in Liberation Sans.
set(CPACK_DEBIAN_PACKAGE_DEPENDS "fonts-liberation")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "qt6-wayland")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "bash-completion")
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_STRIP_FILES ON)
include(CPack)
