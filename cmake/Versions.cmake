# Release numbers: the one place where they are written.
#
# ITS_RELEASE_VERSION is the version of the suite's Debian packages and release tarballs.
# ITS_VERSION_<plug-in> is the version a plug-in reports to the host (tshark -G plugins):
# its_add_plugin passes it to the sources as ITS_PLUGIN_VERSION, which ITS_PLUGIN_FRAME
# exports. A new plug-in adds its line here; raise ITS_RELEASE_VERSION with any of them.
set(ITS_RELEASE_VERSION 1.0.0)

set(ITS_VERSION_lumo 2.2.0)
set(ITS_VERSION_kest 1.0.0)
set(ITS_VERSION_cam 1.0.0)
set(ITS_VERSION_sarv 1.1.0)
# Plug-ins on their way in; a version without a plug-in is ignored.
set(ITS_VERSION_map 2.0.0)
set(ITS_VERSION_spat 2.0.0)
set(ITS_VERSION_tolk 1.4.0)
set(ITS_VERSION_veka 1.0.0)
