-- What the headless Ardour trial scripts share: loaded by each with
--   dofile(debug.getinfo(1, "S").source:match("^@(.*)/[^/]*$") .. "/ardour-trial.lua")
-- Lines starting with "ARDOUR" are for the calling script; anything going wrong raises an error,
-- which makes ardour7-lua fail.

trial = {}

trial.wav_preset = "75969a1c-3133-4694-864b-a1fa50e43348" -- Ardour's "WAV @ session-rate"

function trial.report(...)
	print("ARDOUR", ...)
end

-- Samples in two bars of 4/4.
function trial.two_bars(tempo, sample_rate)
	return math.floor(8 * 60 / tempo * sample_rate)
end

function trial.set_tempo(tempo)
	local map = Temporal.TempoMap.fetch_writable()
	map:set_tempo(Temporal.Tempo(tempo, tempo, 4), Temporal.timepos_t(0))
	Temporal.TempoMap.update(map)
end

-- The metre from the session start on, e.g. trial.set_metre(6, 8).
function trial.set_metre(divisions, note_value)
	local map = Temporal.TempoMap.fetch_writable()
	map:set_meter(Temporal.Meter(divisions, note_value), Temporal.timepos_t(0))
	Temporal.TempoMap.update(map)
end

function trial.vst3_parameter_index(plugin, label)
	for i = 0, plugin:parameter_count() - 1 do
		if plugin:parameter_label(i) == label then return i end
	end
	error("VST3 parameter not found: " .. label)
end

-- Ardour shows an LV2 edition's parameters as plug-in properties named "property-<URI>".
function trial.lv2_property_control(insert, identifier)
	local automatable = insert:to_automatable()
	for param in automatable:all_automatable_params():iter() do
		local control = automatable:automation_control(param, false)
		if control:name():match(":" .. identifier .. "$") then return control end
	end
	error("LV2 property not found: " .. identifier)
end

function trial.tervix_of(route)
	for i = 0, 8 do
		local processor = route:nth_plugin(i)
		if processor:isnil() then break end
		if processor:name() == "Tervix v3" then return processor end
	end
	error("no Tervix v3 insert on " .. route:name())
end

-- A new audio track fed a constant level by the "Trial DC" Lua plug-in, with Tervix v3 in the
-- given format after it; returns the route and the Tervix v3 processor.
function trial.new_tervix_track(name, inputs, outputs, format)
	local route = Session:new_audio_track(inputs, outputs, nil, 1, name,
		ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true, false):front()
	local dc = ARDOUR.LuaAPI.new_plugin(Session, "Trial DC", ARDOUR.PluginType.Lua, "")
	assert(not dc:isnil(), "the Trial DC Lua plug-in is not installed")
	assert(route:add_processor_by_index(dc, 0, nil, true))
	local processor = ARDOUR.LuaAPI.new_plugin(Session, "Tervix v3", format, "")
	assert(not processor:isnil(), "Ardour does not find Tervix v3 for " .. name)
	assert(route:add_processor_by_index(processor, 1, nil, true), "cannot insert Tervix v3 on " .. name)
	return route, processor
end

-- Exports the session's range [start, finish) as a WAV file NAME.wav in FOLDER.
function trial.export(folder, name, start, finish)
	local export = Session:simple_export()
	export:set_folder(folder)
	export:set_name(name)
	export:set_range(start, finish)
	assert(export:set_preset(trial.wav_preset), "no WAV export preset")
	assert(export:check_outputs(), "export has no outputs")
	assert(export:run_export(), "export of " .. name .. " failed")
end
