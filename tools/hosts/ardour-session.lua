-- Drives Ardour headless (ardour7-lua, dummy audio back end) through a Tervix v3 session.
--
--   ardour7-lua ardour-session.lua create SESSION_DIR EXPORT_DIR
--   ardour7-lua ardour-session.lua reload SESSION_DIR EXPORT_DIR
--   ardour7-lua ardour-session.lua presets SESSION_DIR FACTORY_FOLDER LAST_PRESET
--
-- "create" makes a session at 100 BPM with three tracks (the VST3 edition on a stereo and on a
-- mono track, the LV2 edition on a mono track), each fed a constant level by the "Trial DC" Lua
-- plug-in; it loads the LV2 preset "Tervix trial" into the LV2 insert, sets parameters as a user
-- would, exports each track alone and saves. "reload" opens the saved session in a fresh process,
-- prints what came back, exports each track again and saves once more; then it bypasses the mono
-- inserts (the VST3 "Bypass" parameter; the LV2 insert deactivated, which Ardour does through the
-- plug-in's "enabled" port) and exports those two tracks, automates "Gate Time" of the stereo
-- insert (25 % in bar 1, 75 % in bar 2) and exports that track, and closes without saving.
-- "presets" opens the saved session and prints every preset Ardour lists for the "VST3 stereo" and
-- "LV2 mono" inserts ("ARDOUR listed <track> <label>"), loads every factory preset (those with a
-- ".kv" twin in FACTORY_FOLDER) into the LV2 insert from Ardour's own list, LAST_PRESET last, and
-- saves, so the caller can compare the saved state with that preset file. Loading into the VST3
-- insert is left out: Ardour 7.3 hangs there (see try-in-hosts.sh).
-- Lines starting with "ARDOUR" are for the calling script; anything going wrong raises an error,
-- which makes ardour7-lua fail.

dofile(debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") .. "/ardour-trial.lua")
local report = trial.report

local phase, session_dir, export_dir = arg[1], arg[2], arg[3]
assert(phase == "create" or phase == "reload" or phase == "presets", "first argument: create, reload or presets")
local session_name = "tervix-trial"
local sample_rate = 48000
local tempo = 100 -- not the plug-in's free-running 120 BPM, so following the host's tempo shows
local export_length = trial.two_bars(tempo, sample_rate)

-- Track name, input channels, plug-in format, whether the preset "Tervix trial" is loaded first,
-- and the parameters set after it (by the name the host shows, in the plug-in's own units).
-- Ardour 7.3 hangs when it loads a preset into the VST3 edition (see try-in-hosts.sh), so only
-- the LV2 insert gets the preset; the script calling this gives the VST3 inserts their patterns
-- through the saved session instead.
local tracks = {
	{ name = "VST3 stereo", inputs = 2, format = ARDOUR.PluginType.VST3, preset = false,
	  set = { { "Pattern", 2 }, { "Gate Time", 25 }, { "Gate Intensity", 75 } } },
	{ name = "VST3 mono", inputs = 1, format = ARDOUR.PluginType.VST3, preset = false,
	  set = { { "Pattern", 3 }, { "Gate Time", 50 }, { "Seq Rate Denom", 8 } } },
	{ name = "LV2 mono", inputs = 1, format = ARDOUR.PluginType.LV2, preset = true,
	  set = { { "PatternNumber", 2 }, { "GateTime", 50 } } },
}

-- VST3 parameters reach the host normalised; these are the plug-in's ranges (all linear).
local vst3_ranges = {
	["Pattern"] = { 1, 8 }, ["Seq Rate Denom"] = { 1, 32 },
	["Gate Time"] = { 0, 100 }, ["Gate Intensity"] = { 0, 100 },
}

local vst3_parameter_index, lv2_property_control = trial.vst3_parameter_index, trial.lv2_property_control
local tervix_of = trial.tervix_of

local function set_parameter(track, processor)
	local insert = processor:to_insert()
	local plugin = insert:plugin(0)
	for _, setting in ipairs(track.set) do
		local label, value = setting[1], setting[2]
		if track.format == ARDOUR.PluginType.VST3 then
			local range = vst3_ranges[label]
			local normalised = (value - range[1]) / (range[2] - range[1])
			assert(ARDOUR.LuaAPI.set_processor_param(processor, vst3_parameter_index(plugin, label), normalised))
		else
			lv2_property_control(insert, label):set_value(value, PBD.GroupControlDisposition.NoGroup)
		end
		report("set", track.name, label, value)
	end
end

local function print_vst3_parameters(track, processor)
	local plugin = processor:to_insert():plugin(0)
	for i = 0, plugin:parameter_count() - 1 do
		local value = ARDOUR.LuaAPI.get_processor_param(processor, i, true)
		report("parameter", track.name, plugin:parameter_label(i), value)
	end
end

local function export_each_track(label, only)
	for _, track in ipairs(tracks) do
		if only and not only[track.name] then goto next_track end
		for _, other in ipairs(tracks) do
			local route = Session:route_by_name(other.name)
			route:mute_control():set_value(other == track and 0 or 1, PBD.GroupControlDisposition.NoGroup)
		end
		trial.export(export_dir, label .. "-" .. track.name:gsub(" ", "-"), 0, export_length)
		report("exported", track.name)
		::next_track::
	end
	for _, track in ipairs(tracks) do
		Session:route_by_name(track.name):mute_control():set_value(0, PBD.GroupControlDisposition.NoGroup)
	end
	-- Mute changes take effect in the next process cycles; the session is saved unmuted.
	ARDOUR.LuaAPI.usleep(200000)
end

-- The factory presets in Ardour's preset lists, and loaded from there into the LV2 insert.
local function try_presets(factory, last)
	for _, name in ipairs({ "VST3 stereo", "LV2 mono" }) do
		local plugin = tervix_of(Session:route_by_name(name)):to_insert():plugin(0)
		for preset in plugin:get_info():get_presets(false):iter() do report("listed", name, preset.label) end
	end
	local plugin = tervix_of(Session:route_by_name("LV2 mono")):to_insert():plugin(0)
	local final
	for preset in plugin:get_info():get_presets(false):iter() do
		local file = io.open(factory .. "/" .. preset.label .. ".kv", "r")
		if file and preset.uri:find(":factory-preset:", 1, true) then
			file:close()
			if preset.label == last then
				final = preset
			else
				assert(plugin:load_preset(preset), "loading " .. preset.label .. " failed")
				report("loaded", preset.label)
			end
		end
	end
	assert(final, "the preset " .. last .. " is not listed")
	assert(plugin:load_preset(final), "loading " .. last .. " failed")
	report("loaded", last)
	ARDOUR.LuaAPI.usleep(200000)
end

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")

if phase == "presets" then
	assert(load_session(session_dir, session_name), "cannot load the session")
	try_presets(arg[3], arg[4])
	assert(Session:save_state("", false, false, false, false, false) == 0, "saving the session failed")
	report("saved", phase)
	close_session()
	return
end

if phase == "create" then
	assert(create_session(session_dir, session_name, sample_rate), "cannot create the session")
	trial.set_tempo(tempo)
	for _, track in ipairs(tracks) do
		local _, processor = trial.new_tervix_track(track.name, track.inputs, 2, track.format)
		local insert = processor:to_insert()
		local plugin = insert:plugin(0)
		report("inserted", track.name, plugin:unique_id(), "in", insert:input_streams():n_audio(),
			"out", insert:output_streams():n_audio())

		if track.preset then
			local preset = plugin:preset_by_label("Tervix trial")
			assert(preset, "the preset 'Tervix trial' is not listed for " .. track.name)
			assert(plugin:load_preset(preset), "loading the preset failed on " .. track.name)
			report("preset", track.name, preset.uri)
		end
		set_parameter(track, processor)
		if track.format == ARDOUR.PluginType.VST3 then print_vst3_parameters(track, processor) end
	end
else
	assert(load_session(session_dir, session_name), "cannot load the session")
	for _, track in ipairs(tracks) do
		local route = Session:route_by_name(track.name)
		assert(not route:isnil(), "track missing after reload: " .. track.name)
		local processor = tervix_of(route)
		report("restored", track.name, processor:to_insert():plugin(0):unique_id())
		if track.format == ARDOUR.PluginType.VST3 then print_vst3_parameters(track, processor) end
	end
end

report("tempo", Temporal.TempoMap.read():quarters_per_minute_at(Temporal.timepos_t(0)))
export_each_track(phase)
assert(Session:save_state("", false, false, false, false, false) == 0, "saving the session failed")
report("saved", phase)

if phase == "reload" then
	local vst3 = tervix_of(Session:route_by_name("VST3 mono"))
	local plugin = vst3:to_insert():plugin(0)
	assert(ARDOUR.LuaAPI.set_processor_param(vst3, vst3_parameter_index(plugin, "Bypass"), 1))
	local lv2 = tervix_of(Session:route_by_name("LV2 mono"))
	-- Ardour keeps the LV2 "enabled" port for itself: deactivating the insert sets it to 0 and
	-- the plug-in goes on running.
	lv2:deactivate()
	assert(not lv2:active(), "the LV2 insert stays active")
	report("bypassed", "VST3 mono", "LV2 mono")

	-- Automation: "Gate Time" of the stereo insert at 25 % through bar 1, 75 % from bar 2 on.
	local stereo = tervix_of(Session:route_by_name("VST3 stereo"))
	local gate_time = vst3_parameter_index(stereo:to_insert():plugin(0), "Gate Time")
	local list, control_list = ARDOUR.LuaAPI.plugin_automation(stereo, gate_time)
	assert(not list:isnil(), "no automation list for Gate Time")
	local bar = math.floor(export_length / 2)
	control_list:set_interpolation(Evoral.InterpolationStyle.Discrete)
	control_list:add(Temporal.timepos_t(0), 0.25, false, true)
	control_list:add(Temporal.timepos_t(bar), 0.75, false, true)
	stereo:to_insert():to_automatable():automation_control(
		Evoral.Parameter(ARDOUR.AutomationType.PluginAutomation, 0, gate_time), false):set_automation_state(ARDOUR.AutoState.Play)
	report("automated", "VST3 stereo", "Gate Time", control_list:size(), "points")
	export_each_track("bypassed", { ["VST3 mono"] = true, ["LV2 mono"] = true })
	export_each_track("automated", { ["VST3 stereo"] = true })
end
close_session()
