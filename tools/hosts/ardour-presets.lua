-- The factory presets in Ardour's preset lists (ardour7-lua, dummy audio back end):
--
--   ardour7-lua ardour-presets.lua SESSION_DIR FACTORY_FOLDER LAST_PRESET
--
-- Opens the session that ardour-session.lua made and prints every preset Ardour lists for the
-- "VST3 stereo" and "LV2 mono" inserts ("ARDOUR listed <track> <label>"). Then it loads every
-- factory preset (those with a ".kv" twin in FACTORY_FOLDER) into the LV2 insert from Ardour's
-- own list, LAST_PRESET last, and saves the session, so the caller can compare the saved state
-- with the preset file. Loading into the VST3 insert is left out: Ardour 7.3 hangs there (see
-- try-in-hosts.sh). Anything going wrong raises an error.

local session_dir, factory, last = arg[1], arg[2], arg[3]

local function report(...)
	print("ARDOUR", ...)
end

local function tervix_of(route)
	for i = 0, 8 do
		local processor = route:nth_plugin(i)
		if processor:isnil() then break end
		if processor:name() == "Tervix v3" then return processor end
	end
	error("no Tervix v3 insert on " .. route:name())
end

AudioEngine:set_backend("None (Dummy)", "", ""):set_device_name("Silence")
assert(load_session(session_dir, "tervix-trial"), "cannot load the session")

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
assert(Session:save_state("", false, false, false, false, false) == 0, "saving the session failed")
report("saved")
close_session()
