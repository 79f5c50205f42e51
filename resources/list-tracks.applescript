-- list-tracks
-- Every file location of the library, as classic paths joined by "|".
set AppleScript's text item delimiters to "|"
tell application "Music"
	get (location of every file track of library playlist 1 of source 1) as text
end tell
