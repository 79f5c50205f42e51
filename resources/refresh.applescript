-- refresh
-- Makes Music read the rewritten tags again.
tell application "Music"
	repeat with aTrack in (every file track of library playlist 1)
		refresh aTrack
	end repeat
end tell
