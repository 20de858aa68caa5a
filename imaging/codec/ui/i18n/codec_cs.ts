<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::TfrmCompress</name>
    <message>
        <location filename="../CompressDialog.cpp" line="26"/>
        <source>unknown</source>
        <translation>neznámá</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="32"/>
        <source>Image quality</source>
        <translation>Kvalita obrázku</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="46"/>
        <source>Low quality,  
high compression</source>
        <translation>Nízká kvalita,  
vysoká komprese</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="48"/>
        <source>High quality,
Low compression</source>
        <translation>Vysoká kvalita,  
nízká komprese</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="51"/>
        <source>Compression factor:</source>
        <translation>Kompresní faktor:</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="55"/>
        <source>Compressed size:</source>
        <translation>Výsledná velikost:</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="60"/>
        <source>C&amp;alculate</source>
        <translation>S&amp;počítat</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="63"/>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <location filename="../CompressDialog.cpp" line="66"/>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
</context>
</TS>
