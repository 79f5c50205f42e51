/*
 * Holds the one table of tag families and picks a file's family from it. forFile walks all() in
 * order and returns the first family whose takes() accepts the file, so where two could take it,
 * the earlier entry wins. One ApeFamily template serves three TagLib file types, and one
 * SingleTagFamily template serves two.
 */
#include "tagfile/tagfamilies.h"

#include "tagfile/aifffamily.h"
#include "tagfile/apefamily.h"
#include "tagfile/asfutils.h"
#include "tagfile/flacfamily.h"
#include "tagfile/mp4utils.h"
#include "tagfile/mpegfamily.h"
#include "tagfile/oggfamily.h"
#include "tagfile/singletagfamily.h"
#include "tagfile/trueaudiofamily.h"
#include "tagfile/wavfamily.h"

#include <taglib/apefile.h>
#include <taglib/asffile.h>
#include <taglib/mp4file.h>
#include <taglib/mpcfile.h>
#include <taglib/wavpackfile.h>

const QVector<const TagFamily *> &TagFamilies::all()
{
    // Function-local statics are built once, on the first call, and C++ guards that first build
    // against concurrent callers.
    static const MpegFamily mpeg{};
    static const TrueAudioFamily trueAudio{};
    static const FlacFamily flac{};
    static const ApeFamily<TagLib::APE::File> monkeysAudio{};
    static const ApeFamily<TagLib::MPC::File> musepack{};
    static const ApeFamily<TagLib::WavPack::File> wavPack{};
    static const SingleTagFamily<TagLib::MP4::File, Mp4Utils> mp4{};
    static const SingleTagFamily<TagLib::ASF::File, AsfUtils> asf{};
    static const WavFamily wav{};
    static const AiffFamily aiff{};
    static const OggFamily ogg{};
    // Ogg last: it goes by the file's tag rather than its type.
    static const QVector<const TagFamily *> families{&mpeg,
                                                     &trueAudio,
                                                     &flac,
                                                     &monkeysAudio,
                                                     &musepack,
                                                     &wavPack,
                                                     &mp4,
                                                     &asf,
                                                     &wav,
                                                     &aiff,
                                                     &ogg};
    return families;
}

const TagFamily *TagFamilies::forFile(TagLib::File *file)
{
    // A null file has no family, and nor has a file that no entry takes: both give nullptr.
    if (!file)
        return nullptr;
    for (const TagFamily *family : all()) {
        if (family->takes(file))
            return family;
    }
    return nullptr;
}
