<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::AppMessages</name>
    <message>
        <location filename="../AppMessages.cpp" line="68"/>
        <source>%1 could not be saved to %2.

%3</source>
        <translation>%1 nelze uložit do souboru %2.

%3</translation>
    </message>
    <message>
        <location filename="../AppMessages.cpp" line="71"/>
        <source>

The previous file is kept unchanged.</source>
        <translation>

Předchozí soubor zůstal beze změny.</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmTwain</name>
    <message>
        <location filename="../AppMessages.cpp" line="81"/>
        <source>Pixmira PRO - Image Editing and Saving</source>
        <translation>Pixmira PRO - Snímání a úprava obrázku</translation>
    </message>
</context>
</TS>
