-- delete
-- Forgets the tracks whose files are gone.
tell application "Music"
	-- Take the list first: deleting while walking the live list skips tracks.
	set theTracks to (get every file track of library playlist 1)
	repeat with aTrack in theTracks
		if location of aTrack is missing value then
			delete aTrack
		end if
	end repeat
end tell
