# For a cross build whose programs run under Wine: a Wine prefix of the build's own, and
# wine-run, the emulator every test and test discovery goes through. wine-run runs with
# WINEPREFIX in the build tree, no Wine debug output and no display, and keeps the Wine
# server running for ten minutes after its last program, so that runs do not each pay
# for its start. The prefix is made, and its server started, before any test program is
# listed (target wine_prefix); stop the server with `WINEPREFIX=... wineserver -k`.
find_program(LOGTALY_WINESERVER NAMES wineserver PATHS /usr/lib/wine REQUIRED)
set(LOGTALY_WINE_PREFIX ${CMAKE_BINARY_DIR}/wine-prefix)
set(LOGTALY_WINE_RUN ${CMAKE_BINARY_DIR}/wine-run)
set(wine_program ${CMAKE_CROSSCOMPILING_EMULATOR})
file(CONFIGURE OUTPUT ${LOGTALY_WINE_RUN} @ONLY CONTENT [=[
#!/bin/sh
# Runs a Windows program of this build under Wine, in the build's own prefix.
export WINEPREFIX='@LOGTALY_WINE_PREFIX@'
export WINEDEBUG=-all
export WINEDLLOVERRIDES='mscoree,mshtml=;winemenubuilder.exe=d'
export WINEARCH=win64
unset DISPLAY WAYLAND_DISPLAY
# A server started here, and the prefix's services (which outlive the program that
# starts them), must not hold this program's streams, or whoever reads them waits for
# ten minutes; nor may they run under a test's frozen clock. The server's status: 0 a
# new one, 2 one was running.
if env -u LD_PRELOAD -u FAKETIME '@LOGTALY_WINESERVER@' -p600 </dev/null >/dev/null 2>&1; then
  env -u LD_PRELOAD -u FAKETIME '@wine_program@' wineboot </dev/null >/dev/null 2>&1
fi
exec '@wine_program@' "$@"
]=])
file(CHMOD ${LOGTALY_WINE_RUN} PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE
     GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(CMAKE_CROSSCOMPILING_EMULATOR ${LOGTALY_WINE_RUN})

set(wine_prefix_stamp ${LOGTALY_WINE_PREFIX}/.made)
add_custom_command(OUTPUT ${wine_prefix_stamp}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${LOGTALY_WINE_PREFIX}
  COMMAND ${LOGTALY_WINE_RUN} cmd /c exit
  COMMAND ${CMAKE_COMMAND} -E touch ${wine_prefix_stamp}
  COMMENT "Making the Wine prefix and starting its server")
add_custom_target(wine_prefix ALL DEPENDS ${wine_prefix_stamp})
