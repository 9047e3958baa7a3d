-- The package trial's Ardour session (tools/package/try-package.sh, in the installed system), run by
--   ardour7-lua ardour-package.lua SESSION_DIR EXPORT_DIR PRESET
-- with nothing of the plug-in in the user's home: makes a session at 120 BPM with the VST3
-- edition on a stereo track and the LV2 edition on a mono track (each fed a constant level by the
-- "Trial DC" Lua plug-in), prints what Ardour found for each edition ("ARDOUR found <track> <id>
-- <path>") and every factory preset it lists for it ("ARDOUR listed <track> <label>"), loads the factory preset
-- PRESET from Ardour's list into the LV2 insert, sets the VST3 insert's Gate Time to 50 %, and
-- exports each track alone for two bars (EXPORT_DIR/VST3.wav, EXPORT_DIR/LV2.wav).

dofile(debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") .. "/ardour-trial.lua")
local report = trial.report

local session_dir, export_dir, preset_label = arg[1], arg[2], arg[3]
local sample_rate, tempo = 48000, 120
local export_length = trial.two_bars(tempo, sample_rate)
local tracks = {
	{ name = "VST3", inputs = 2, format = ARDOUR.PluginType.VST3 },
	{ name = "LV2", inputs = 1, format = ARDOUR.PluginType.LV2 },
}

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")
assert(create_session(session_dir, "tervix-package", sample_rate), "cannot create the session")
trial.set_tempo(tempo)

for _, track in ipairs(tracks) do
	local _, processor = trial.new_tervix_track(track.name, track.inputs, 2, track.format)
	local plugin = processor:to_insert():plugin(0)
	local info = plugin:get_info()
	report("found", track.name, info.unique_id, info.path)
	track.processor = processor
end

-- The LV2 edition's presets as Ardour lists them for the plug-in; each also in the VST3 insert's
-- own list (its Presets menu), which takes the shared VST3 presets in /usr/share/vst3/presets.
-- (Ardour 7.3's plug-in-wide VST3 list, PluginInfo:get_presets, reads ~/.vst3/presets only.)
local lv2 = tracks[2].processor:to_insert():plugin(0)
local vst3_plugin = tracks[1].processor:to_insert():plugin(0)
local chosen
for preset in lv2:get_info():get_presets(false):iter() do
	if preset.uri:find(":factory-preset:", 1, true) then
		report("listed", "LV2", preset.label)
		if vst3_plugin:preset_by_label(preset.label) then report("listed", "VST3", preset.label) end
		if preset.label == preset_label then chosen = preset end
	end
end
assert(chosen, "the factory preset " .. preset_label .. " is not in Ardour's list for the LV2 edition")
assert(lv2:load_preset(chosen), "loading " .. preset_label .. " failed")
report("loaded", "LV2", preset_label)

local vst3 = tracks[1].processor
assert(ARDOUR.LuaAPI.set_processor_param(vst3, trial.vst3_parameter_index(vst3:to_insert():plugin(0), "Gate Time"), 0.5))
report("set", "VST3", "Gate Time", 50)
ARDOUR.LuaAPI.usleep(200000)

for _, track in ipairs(tracks) do
	for _, other in ipairs(tracks) do
		Session:route_by_name(other.name):mute_control():set_value(other == track and 0 or 1, PBD.GroupControlDisposition.NoGroup)
	end
	ARDOUR.LuaAPI.usleep(200000)
	trial.export(export_dir, track.name, 0, export_length)
	report("exported", track.name)
end
close_session()
