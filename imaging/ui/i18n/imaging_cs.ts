<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::TfrmAdjust</name>
    <message>
        <source>Adjust</source>
        <translation>Upravit</translation>
    </message>
    <message>
        <source>Brightness/Contrast</source>
        <translation>Jas/Kontrast</translation>
    </message>
    <message>
        <source>Red/Green/Blue</source>
        <translation>Červená/Modrá/Bílá</translation>
    </message>
    <message>
        <source>Brightness</source>
        <translation>Jas</translation>
    </message>
    <message>
        <source>Contrast</source>
        <translation>Kontrast</translation>
    </message>
    <message>
        <source>Red</source>
        <translation>Červená</translation>
    </message>
    <message>
        <source>Green</source>
        <translation>Zelená</translation>
    </message>
    <message>
        <source>Blue</source>
        <translation>Modrá</translation>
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
<context>
    <name>pixmira::TfrmResize</name>
    <message>
        <source>Resize</source>
        <translation>Velikost obrázku</translation>
    </message>
    <message>
        <source>Original size</source>
        <translation>Původní velikost</translation>
    </message>
    <message>
        <source>New size</source>
        <translation>Nová velikost</translation>
    </message>
    <message>
        <source>Width:</source>
        <translation>Šířka:</translation>
    </message>
    <message>
        <source>Height:</source>
        <translation>Výška:</translation>
    </message>
    <message>
        <source>pixels</source>
        <translation>obr. bodů</translation>
    </message>
    <message>
        <source>Constrain proportions</source>
        <translation>zachovat proporce</translation>
    </message>
    <message>
        <source>&amp;Ok</source>
        <translation>&amp;Ok</translation>
    </message>
    <message>
        <source>&amp;Cancel</source>
        <translation>&amp;Storno</translation>
    </message>
    <message>
        <source>Enter integer number.</source>
        <translation>Zadejte celé číslo.</translation>
    </message>
</context>
</TS>
