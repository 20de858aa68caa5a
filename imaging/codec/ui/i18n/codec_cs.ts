<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::TfrmCompress</name>
    <message>
        <source>Image quality</source>
        <translation>Kvalita obrázku</translation>
    </message>
    <message>
        <source>Low quality,  
high compression</source>
        <translation>Nízká kvalita,  
vysoká komprese</translation>
    </message>
    <message>
        <source>High quality,
Low compression</source>
        <translation>Vysoká kvalita,  
nízká komprese</translation>
    </message>
    <message>
        <source>Compression factor:</source>
        <translation>Kompresní faktor:</translation>
    </message>
    <message>
        <source>Compressed size:</source>
        <translation>Výsledná velikost:</translation>
    </message>
    <message>
        <source>C&amp;alculate</source>
        <translation>S&amp;počítat</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
</context>
</TS>
