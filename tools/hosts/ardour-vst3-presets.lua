-- Drives Ardour headless (ardour7-lua, dummy audio back end) through the VST3 edition's presets.
--
--   ardour7-lua ardour-vst3-presets.lua create SESSION_DIR EXPORT_DIR
--   ardour7-lua ardour-vst3-presets.lua reload SESSION_DIR EXPORT_DIR
--
-- "create" makes a session at 100 BPM with one stereo track fed a constant level by the "Trial
-- DC" Lua plug-in and the VST3 edition after it. It sets parameters and saves them as the user
-- preset "Tervix saved" (save_preset), changes them, loads "Tervix saved" back (load_preset) and
-- prints the values; then it loads "Tervix patterns", a .vstpreset with patterns of its own that
-- the calling script put in the preset folder, exports the track and saves the session. "reload"
-- opens the saved session in a fresh process, prints the values and exports again.
-- Lines starting with "ARDOUR" are for the calling script; anything going wrong raises an error,
-- which makes ardour7-lua fail.

dofile(debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") .. "/ardour-trial.lua")
local report = trial.report

local phase, session_dir, export_dir = arg[1], arg[2], arg[3]
assert(phase == "create" or phase == "reload", "first argument: create or reload")
local session_name = "tervix-presets"
local track_name = "VST3 presets"
local sample_rate = 48000
local tempo = 100
local export_length = trial.two_bars(tempo, sample_rate)

-- VST3 parameters reach the host normalised; these are the plug-in's ranges (all linear).
local ranges = { ["Pattern"] = { 1, 8 }, ["Gate Time"] = { 0, 100 } }

local parameter_index = trial.vst3_parameter_index

local function set(processor, label, value)
	local plugin = processor:to_insert():plugin(0)
	local range = ranges[label]
	assert(ARDOUR.LuaAPI.set_processor_param(processor, parameter_index(plugin, label),
		(value - range[1]) / (range[2] - range[1])))
end

-- The values in the plug-in's own units, as "value" lines: "ARDOUR value <when> <label> <value>".
local function print_values(processor, when)
	local plugin = processor:to_insert():plugin(0)
	for label, range in pairs(ranges) do
		local normalised = ARDOUR.LuaAPI.get_processor_param(processor, parameter_index(plugin, label), true)
		report("value", when, label, string.format("%.2f", range[1] + normalised * (range[2] - range[1])))
	end
end

local function load(processor, label)
	local plugin = processor:to_insert():plugin(0)
	local preset = plugin:preset_by_label(label)
	assert(preset, "the preset '" .. label .. "' is not listed")
	assert(plugin:load_preset(preset), "loading the preset '" .. label .. "' failed")
	-- The framework reports the loaded values to the host from the message thread.
	ARDOUR.LuaAPI.usleep(300000)
	report("loaded", label)
end

local function export(label)
	trial.export(export_dir, label, 0, export_length)
	report("exported", label)
end

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")

if phase == "create" then
	assert(create_session(session_dir, session_name, sample_rate), "cannot create the session")
	trial.set_tempo(tempo)
	local _, processor = trial.new_tervix_track(track_name, 2, 2, ARDOUR.PluginType.VST3)
	local plugin = processor:to_insert():plugin(0)

	set(processor, "Pattern", 2)
	set(processor, "Gate Time", 25)
	ARDOUR.LuaAPI.usleep(200000)
	print_values(processor, "set")
	local saved = plugin:save_preset("Tervix saved")
	assert(saved, "save_preset failed")
	report("saved-preset", saved.uri)

	set(processor, "Pattern", 5)
	set(processor, "Gate Time", 80)
	ARDOUR.LuaAPI.usleep(200000)
	print_values(processor, "changed")

	load(processor, "Tervix saved")
	print_values(processor, "saved-loaded")
	load(processor, "Tervix patterns")
	print_values(processor, "patterns-loaded")
	export("presets-create")
	assert(Session:save_state("", false, false, false, false, false) == 0, "saving the session failed")
	report("saved", phase)
else
	assert(load_session(session_dir, session_name), "cannot load the session")
	local processor = trial.tervix_of(Session:route_by_name(track_name))
	print_values(processor, "reloaded")
	export("presets-reload")
	report("done", phase)
end
close_session()
