<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AppleScriptUtils</name>
    <message numerus="yes">
        <source>osascript did not finish within %n second(s) (%1).</source>
        <translation>
            <numerusform>osascript did not finish within %n second (%1).</numerusform>
            <numerusform>osascript did not finish within %n seconds (%1).</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Clusterer</name>
    <message numerus="yes">
        <source>%1, so %n album(s) could not be looked up</source>
        <translation>
            <numerusform>%1, so %n album could not be looked up</numerusform>
            <numerusform>%1, so %n albums could not be looked up</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>FixView</name>
    <message numerus="yes">
        <source>%1 fixed %n track(s) for you.</source>
        <translation>
            <numerusform>%1 fixed %n track for you.</numerusform>
            <numerusform>%1 fixed %n tracks for you.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n duplicate track(s) were moved to %1.</source>
        <translation>
            <numerusform>%n duplicate track was moved to %1.</numerusform>
            <numerusform>%n duplicate tracks were moved to %1.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) could not be written:</source>
        <translation>
            <numerusform>%n file could not be written:</numerusform>
            <numerusform>%n files could not be written:</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 put back %n file(s) as they were.</source>
        <translation>
            <numerusform>%1 put back %n file as it was.</numerusform>
            <numerusform>%1 put back %n files as they were.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n duplicate(s) went back to their folders.</source>
        <translation>
            <numerusform>%n duplicate went back to its folder.</numerusform>
            <numerusform>%n duplicates went back to their folders.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n change(s) could not be undone:</source>
        <translation>
            <numerusform>%n change could not be undone:</numerusform>
            <numerusform>%n changes could not be undone:</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>HeadlessRun</name>
    <message numerus="yes">
        <source>%n file(s) changed</source>
        <translation>
            <numerusform>%n file changed</numerusform>
            <numerusform>%n files changed</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n duplicate(s) moved</source>
        <translation>
            <numerusform>%n duplicate moved</numerusform>
            <numerusform>%n duplicates moved</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s): this run does step %1 of %2 (%3 after it)</source>
        <translation>
            <numerusform>%n file: this run does step %1 of %2 (%3 after it)</numerusform>
            <numerusform>%n files: this run does step %1 of %2 (%3 after it)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 of %n file(s)</source>
        <translation>
            <numerusform>%1 of %n file</numerusform>
            <numerusform>%1 of %n files</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>JSLyricsQueue</name>
    <message numerus="yes">
        <source>The lyrics script gave no answer within %n second(s)</source>
        <translation>
            <numerusform>The lyrics script gave no answer within %n second</numerusform>
            <numerusform>The lyrics script gave no answer within %n seconds</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>JournalPicker</name>
    <message numerus="yes">
        <source>%n file(s)</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %n duplicate(s) moved</source>
        <translation>
            <numerusform>, %n duplicate moved</numerusform>
            <numerusform>, %n duplicates moved</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Log</name>
    <message numerus="yes">
        <source>(%n times)</source>
        <translation>
            <numerusform>(%n time)</numerusform>
            <numerusform>(%n times)</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>PieChart</name>
    <message numerus="yes">
        <source>%1: %Ln track(s)</source>
        <translation>
            <numerusform>%1: %Ln track</numerusform>
            <numerusform>%1: %Ln tracks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>track(s)</source>
        <comment>under the total</comment>
        <translation>
            <numerusform>track</numerusform>
            <numerusform>tracks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>ResultsView</name>
    <message numerus="yes">
        <source>%n file(s) will change.</source>
        <translation>
            <numerusform>%n file will change.</numerusform>
            <numerusform>%n files will change.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n duplicate(s) will be moved.</source>
        <translation>
            <numerusform>%n duplicate will be moved.</numerusform>
            <numerusform>%n duplicates will be moved.</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n file(s) cannot be written and will be skipped.</source>
        <translation>
            <numerusform>%n file cannot be written and will be skipped.</numerusform>
            <numerusform>%n files cannot be written and will be skipped.</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>StatisticsView</name>
    <message numerus="yes">
        <source>%1: &lt;b&gt;%n&lt;/b&gt; track(s)</source>
        <translation>
            <numerusform>%1: &lt;b&gt;%n&lt;/b&gt; track</numerusform>
            <numerusform>%1: &lt;b&gt;%n&lt;/b&gt; tracks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>TrackListModel</name>
    <message numerus="yes">
        <source>Incomplete: %1 of %n track(s)</source>
        <translation>
            <numerusform>Incomplete: %1 of %n track</numerusform>
            <numerusform>Incomplete: %1 of %n tracks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>Worker</name>
    <message numerus="yes">
        <source>%1, so %n track(s) could not be identified</source>
        <translation>
            <numerusform>%1, so %n track could not be identified</numerusform>
            <numerusform>%1, so %n tracks could not be identified</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Looking up %n track(s) again</source>
        <translation>
            <numerusform>Looking up %n track again</numerusform>
            <numerusform>Looking up %n tracks again</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Skipped %n file(s) or folder(s) whose names cannot be read</source>
        <translation>
            <numerusform>Skipped %n file or folder whose name cannot be read</numerusform>
            <numerusform>Skipped %n files or folders whose names cannot be read</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>Found %n track(s)</source>
        <translation>
            <numerusform>Found %n track</numerusform>
            <numerusform>Found %n tracks</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>WorkerView</name>
    <message numerus="yes">
        <source>%n minute(s)</source>
        <translation>
            <numerusform>%n minute</numerusform>
            <numerusform>%n minutes</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n hour(s)</source>
        <translation>
            <numerusform>%n hour</numerusform>
            <numerusform>%n hours</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln artist(s)</source>
        <translation>
            <numerusform>%Ln artist</numerusform>
            <numerusform>%Ln artists</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln album(s)</source>
        <translation>
            <numerusform>%Ln album</numerusform>
            <numerusform>%Ln albums</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%Ln track(s)</source>
        <translation>
            <numerusform>%Ln track</numerusform>
            <numerusform>%Ln tracks</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 will process %Ln track(s) in %2 steps.</source>
        <translation>
            <numerusform>%1 will process %Ln track in %2 steps.</numerusform>
            <numerusform>%1 will process %Ln tracks in %2 steps.</numerusform>
        </translation>
    </message>
</context>
</TS>
