<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::TfrmPrintSetup</name>
    <message>
        <source>Print setup</source>
        <translation>Nastavení tisku</translation>
    </message>
    <message>
        <source>Image print mode</source>
        <translation>Nastavení tisku stránky</translation>
    </message>
    <message>
        <source>Fit to page</source>
        <translation>Přizpůsobit velikost</translation>
    </message>
    <message>
        <source>Original size</source>
        <translation>Původní velikost</translation>
    </message>
    <message>
        <source>Custom size</source>
        <translation>Vlastní velikost</translation>
    </message>
    <message>
        <source>Page orientation</source>
        <translation>Orientace stránky</translation>
    </message>
    <message>
        <source>Portrait</source>
        <translation>na výšku</translation>
    </message>
    <message>
        <source>Landscape</source>
        <translation>na šířku</translation>
    </message>
    <message>
        <source>Margins</source>
        <translation>Okraje</translation>
    </message>
    <message>
        <source>Top:</source>
        <translation>Horní:</translation>
    </message>
    <message>
        <source>Left:</source>
        <translation>Levý:</translation>
    </message>
    <message>
        <source>Right:</source>
        <translation>Pravý:</translation>
    </message>
    <message>
        <source>Bottom:</source>
        <translation>Spodní:</translation>
    </message>
    <message>
        <source>Information</source>
        <translation>Informace</translation>
    </message>
    <message>
        <source>Image name</source>
        <translation>Jméno obrázku</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Datum a čas</translation>
    </message>
    <message>
        <source>Width</source>
        <translation>Šířka</translation>
    </message>
    <message>
        <source>Height</source>
        <translation>Výška</translation>
    </message>
    <message>
        <source>Constrain proportions</source>
        <translation>Zachovat proporce</translation>
    </message>
    <message>
        <source>mm</source>
        <translation>mm</translation>
    </message>
    <message>
        <source>Print...</source>
        <translation>Tisk...</translation>
    </message>
    <message>
        <source>Ok</source>
        <translation>Ok</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
</context>
</TS>
