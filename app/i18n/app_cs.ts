<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs_CZ">
<context>
    <name>pixmira::TfrmAbout</name>
    <message>
        <location filename="../ui/AboutDialog.cpp" line="35"/>
        <source>About</source>
        <translation>O programu:</translation>
    </message>
    <message>
        <location filename="../ui/AboutDialog.cpp" line="41"/>
        <source>Image capture, editing and measuring for microscopy</source>
        <translation>Snímání, úprava a měření obrázků z mikroskopu</translation>
    </message>
    <message>
        <location filename="../ui/AboutDialog.cpp" line="43"/>
        <source>Build: </source>
        <translation>Build: </translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmInfo</name>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="20"/>
        <source>Information</source>
        <translation>Informace</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="32"/>
        <source>Name</source>
        <translation>Jméno</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="33"/>
        <source>Size</source>
        <translation>Velikost</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="34"/>
        <source>Width</source>
        <translation>Šířka</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="35"/>
        <source>Height</source>
        <translation>Výška</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="36"/>
        <source>Image</source>
        <translation>Obrázek</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="43"/>
        <source>Tag</source>
        <translation>Značka</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="43"/>
        <source>Value</source>
        <translation>Hodnota</translation>
    </message>
    <message>
        <location filename="../ui/InfoDialog.cpp" line="60"/>
        <location filename="../ui/InfoDialog.cpp" line="61"/>
        <source>%1 pixels</source>
        <translation>%1 bodů</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmPMText</name>
    <message>
        <location filename="../ui/TextDialog.cpp" line="25"/>
        <source>Font</source>
        <translation>Písmo</translation>
    </message>
    <message>
        <location filename="../ui/TextDialog.cpp" line="31"/>
        <source>Change...</source>
        <translation>Změnit...</translation>
    </message>
    <message>
        <location filename="../ui/TextDialog.cpp" line="39"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmPasteFile</name>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="14"/>
        <source>Paste from image</source>
        <translation>Vložit ze souboru</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="16"/>
        <source>Paste mode:</source>
        <translation>Způsob vložení:</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="20"/>
        <source>paste to the right</source>
        <translation>přilepit obsah schránky vpravo</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="21"/>
        <source>paste below</source>
        <translation>přilepit obsah schránky dolů</translation>
    </message>
    <message>
        <location filename="../ui/PasteFileDialog.cpp" line="25"/>
        <source>Cancel</source>
        <translation>Storno</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmTwain</name>
    <message>
        <location filename="../ui/MainWindow.cpp" line="86"/>
        <source>&amp;Open</source>
        <translation>&amp;Otevřít</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="88"/>
        <source>&amp;Save</source>
        <translation>&amp;Uložit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="91"/>
        <location filename="../ui/MainWindowCommands.cpp" line="273"/>
        <source>Paste from file</source>
        <translation>Vložit ze souboru</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="92"/>
        <source>Exit</source>
        <translation>Konec</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="96"/>
        <source>&amp;Back</source>
        <translation>&amp;Zpět</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="98"/>
        <source>&amp;Paste</source>
        <translation>&amp;Vložit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="100"/>
        <source>&amp;Copy</source>
        <translation>&amp;Kopírovat</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="103"/>
        <source>Select all</source>
        <translation>Vybrat vše</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="105"/>
        <source>Select</source>
        <translation>Vybrat</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="107"/>
        <source>&amp;Flip</source>
        <translation>&amp;Vertikálně překlopit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="108"/>
        <source>&amp;Mirror</source>
        <translation>&amp;Horizontálně překlopit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="110"/>
        <source>Rotate counter-clockwise</source>
        <translation>Otočit doleva</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="112"/>
        <source>Rotate clockwise</source>
        <translation>Otočit doprava</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="113"/>
        <source>&amp;Crop</source>
        <translation>&amp;Oříznout</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="115"/>
        <source>Information</source>
        <translation>Informace</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="117"/>
        <source>&amp;Preview</source>
        <translation>&amp;Náhled</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="119"/>
        <source>Zoom out</source>
        <translation>Zmenšit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="120"/>
        <source>Zoom all</source>
        <translation>Celý obrázek</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="122"/>
        <source>Original size</source>
        <translation>Skutečná velikost</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="123"/>
        <source>Zoom in</source>
        <translation>Zvětšit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="134"/>
        <source>Draw arrow</source>
        <translation>Kreslit šipku</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="135"/>
        <source>Draw rectangle</source>
        <translation>Kreslit obdélník</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="136"/>
        <source>Draw ellipse</source>
        <translation>Kreslit elipsu</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="137"/>
        <source>Draw freehand</source>
        <translation>Kreslit volně</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="138"/>
        <source>Insert annotation</source>
        <translation>Vložit popisek</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="150"/>
        <source>Restore the original image</source>
        <translation>Obnovit původní </translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="154"/>
        <source>Help</source>
        <translation>Nápověda</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="156"/>
        <source>About...</source>
        <translation>O programu...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="180"/>
        <source>&amp;File</source>
        <translation>&amp;Soubor</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="190"/>
        <source>&amp;Edit</source>
        <translation>Ú&amp;pravy</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="211"/>
        <source>Effects</source>
        <translation>Efekty</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="217"/>
        <source>&amp;View</source>
        <translation>&amp;Zobrazit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="229"/>
        <source>&amp;Help</source>
        <translation>&amp;Nápověda</translation>
    </message>
    <message>
        <location filename="../ui/MainWindow.cpp" line="237"/>
        <source>Main</source>
        <translation>Hlavní</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="32"/>
        <source>All images (*.jpg *.jpeg *.bmp *.tif *.tiff);;JPEG Images (*.jpg *.jpeg);;TIFF Images (*.tif *.tiff);;Bitmaps (*.bmp)</source>
        <translation>Všechny obrázky (*.jpg *.jpeg *.bmp *.tif *.tiff);;Obrázky JPEG (*.jpg *.jpeg);;Obrázky TIFF (*.tif *.tiff);;Bitmapy (*.bmp)</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="116"/>
        <location filename="../ui/MainWindowCommands.cpp" line="117"/>
        <location filename="../ui/MainWindowView.cpp" line="102"/>
        <location filename="../ui/MainWindowView.cpp" line="103"/>
        <source>%1 pixels</source>
        <translation>%1 bodů</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="132"/>
        <source>Open</source>
        <translation>Otevřít</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowCommands.cpp" line="193"/>
        <source>Save image</source>
        <translation>Uložit obrázek</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="26"/>
        <source>&amp;Resize</source>
        <translation>&amp;Velikost...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="27"/>
        <source>Adjust colors</source>
        <translation>Upravit barvy</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="29"/>
        <source>Adjust Brightness/Contrast</source>
        <translation>Upravit jas/kontrast</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="39"/>
        <source>Blur</source>
        <translation>Rozostřit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="40"/>
        <source>Sharpen</source>
        <translation>Zostřit</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="41"/>
        <source>Negative</source>
        <translation>Negativ</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="42"/>
        <source>Greyscale</source>
        <translation>Černobílá</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="52"/>
        <source>Print setup...</source>
        <translation>Nastavení tisku...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowImaging.cpp" line="53"/>
        <source>&amp;Print...</source>
        <translation>&amp;Tisk...</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowTools.cpp" line="128"/>
        <source>Drawing</source>
        <translation>Kreslení</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowTools.cpp" line="144"/>
        <source>Drawing colour and line width</source>
        <translation>Barva a šířka čáry</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowTools.cpp" line="175"/>
        <source>Font color</source>
        <translation>Barva písma</translation>
    </message>
    <message>
        <location filename="../ui/MainWindowView.cpp" line="50"/>
        <source>Zoom: %1%</source>
        <translation>Zoom: %1%</translation>
    </message>
</context>
</TS>
