# The Debian package: `make package` (a Release build) runs cpack with these
# settings. Everything `cmake --install` puts under the prefix goes in.

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME kongju)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
# A umask of 077 on the building machine must not leave /usr/share/... closed
# to everyone but root after installation.
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CPACK_STRIP_FILES ON)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)  # kongju_<version>_<arch>.deb
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "kongju developers <kongju-devel@users.noreply.invalid>")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "pigeon racing calculator: air distance, flying speed, homing time")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION [=[
A desktop calculator for pigeon racing. From the release point and the loft,
given as east longitude and north latitude in degrees, minutes and seconds,
it computes the air distance in kilometres; from the release and homing
times the flying speed in metres per minute, and from a speed the homing
time. A live mode shows the speed a bird would have if it homed now.
.
The same program has a command line for club secretaries: a race book of
lofts, release points, races and clocked arrivals (SQLite), CSV import in
UTF-8 or GB18030, multi-day flying windows from sunrise and sunset, and
ranked results as a table or CSV.
.
信鸽比赛空距、飞速和归巢时间计算，以及比赛成绩统计。]=])

# dpkg-shlibdeps finds the libraries the binary links. It cannot see the
# plugins Qt loads at run time: the race book opens its file through Qt's
# SQLite driver, so that one is a hard dependency. The window asks for Noto
# Serif CJK by name and is laid out for its metrics, but any CJK font shows
# the text and the command line needs none, so the font is recommended. The
# printed results sheet sets Chinese in Noto Sans CJK and Latin letters and
# figures in Nimbus Sans (so ring numbers copy out of the PDF); without them it
# still prints, in whatever face fontconfig finds.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "libqt6sql6-sqlite")
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "fonts-noto-cjk, fonts-urw-base35, qt6-translations-l10n")

include(CPack)
