-- delete-refresh
-- Forgets the tracks whose files are gone and refreshes all the others.
tell application "Music"
	-- Take the list first: deleting while walking the live list skips tracks.
	set theTracks to (get every file track of library playlist 1)
	repeat with aTrack in theTracks
		if location of aTrack is missing value then
			delete aTrack
		else
			refresh aTrack
		end if
	end repeat
end tell
