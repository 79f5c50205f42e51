// The lyrics script Sorvanel runs unless another one is configured. It asks LRCLIB
// (https://lrclib.net), the free public lyrics database: first for the exact
// track, then, when that finds nothing, through its search.
//
// Called as lyrics(result, artist, title, album, duration, lrclibUrl); answers
// with result.setData(text), an empty text meaning "no lyrics" (not found, or an
// instrumental), or with result.setError(message) when LRCLIB cannot be asked.

function lyrics(result, artist, title, album, duration, lrclibUrl) {
    var base = String(lrclibUrl || 'https://lrclib.net').replace(/\/+$/, '');

    function queryString(params) {
        var parts = [];
        for (var key in params) {
            if (params[key] !== undefined && params[key] !== null && params[key] !== '')
                parts.push(encodeURIComponent(key) + '=' + encodeURIComponent(params[key]));
        }
        return parts.join('&');
    }

    function get(path, params, done) {
        var xhr = new XMLHttpRequest();
        xhr.onreadystatechange = function () {
            if (xhr.readyState === 4)
                done(xhr);
        };
        xhr.open('GET', base + path + '?' + queryString(params));
        xhr.setRequestHeader('Accept', 'application/json');
        xhr.send();
    }

    function parse(text) {
        try {
            return JSON.parse(text);
        } catch (e) {
            return undefined;
        }
    }

    function failure(xhr) {
        return 'LRCLIB: ' + (xhr.status ? xhr.status + ' ' + xhr.statusText : 'no answer');
    }

    // Synchronised lyrics carry a time before every line: "[01:02.03] words".
    function withoutTimes(text) {
        return String(text).split('\n').map(function (line) {
            return line.replace(/^(\s*\[[0-9:.]+\])+\s?/, '');
        }).join('\n').trim();
    }

    function textOf(entry) {
        if (!entry || entry.instrumental)
            return '';
        if (entry.plainLyrics)
            return String(entry.plainLyrics);
        if (entry.syncedLyrics)
            return withoutTimes(entry.syncedLyrics);
        return '';
    }

    // Names compared without case, accents, punctuation or spacing.
    function normalize(text) {
        var s = String(text || '').toLowerCase();
        if (typeof s.normalize === 'function')
            s = s.normalize('NFD').replace(/[\u0300-\u036f]/g, '');
        return s.replace(/&/g, 'and').replace(/[\s!-\/:-@\[-`{-~\u2018\u2019\u201c\u201d]+/g, '');
    }

    function search() {
        get('/api/search', {track_name: title, artist_name: artist}, function (xhr) {
            if (xhr.status !== 200) {
                result.setError(failure(xhr));
                return;
            }
            var entries = parse(xhr.responseText);
            if (!Array.isArray(entries)) {
                result.setError('LRCLIB: unexpected answer');
                return;
            }
            for (var i = 0; i < entries.length; ++i) {
                var entry = entries[i];
                if (entry && normalize(entry.artistName) === normalize(artist) &&
                    normalize(entry.trackName) === normalize(title)) {
                    result.setData(textOf(entry));
                    return;
                }
            }
            result.setData('');
        });
    }

    var exact = {artist_name: artist, track_name: title};
    if (album)
        exact.album_name = album;
    if (duration > 0)
        exact.duration = Math.round(duration);
    get('/api/get', exact, function (xhr) {
        if (xhr.status === 200) {
            var entry = parse(xhr.responseText);
            if (entry && typeof entry === 'object') {
                result.setData(textOf(entry));
                return;
            }
            result.setError('LRCLIB: unexpected answer');
            return;
        }
        if (xhr.status === 404) {
            search();
            return;
        }
        result.setError(failure(xhr));
    });
}
