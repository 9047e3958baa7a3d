# Run after the framework has written the LV2 edition's description (cmake -P, with BUNDLE set to
# the bundle folder). The maker publishes no e-mail address: its VST3 factory information says so
# with an empty string, but the same empty address becomes "foaf:mbox <>" in dsp.ttl, a relative
# URI that LV2 hosts resolve to the path of dsp.ttl itself. The line is left out instead.
set(description "${BUNDLE}/dsp.ttl")
file(READ "${description}" text)
string(REGEX REPLACE "[ \t]*foaf:mbox <> ;\n" "" text "${text}")
file(WRITE "${description}" "${text}")
