<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="cs" sourcelanguage="en">
<context>
    <name>pixmira::TCameraPage</name>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="42"/>
        <source>As the desktop</source>
        <translation>Podle pracovního prostředí</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="45"/>
        <source>Language of the program:</source>
        <translation>Jazyk programu:</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="30"/>
        <source>Camera</source>
        <translation>Fotoaparát</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="31"/>
        <source>Choose the model of the camera that is connected to the microscope.</source>
        <translation>Vyberte model fotoaparátu, který je připojen k mikroskopu.</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="36"/>
        <source>Camera model:</source>
        <translation>Model fotoaparátu:</translation>
    </message>
</context>
<context>
    <name>pixmira::TFinishPage</name>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="90"/>
        <source>Start Pixmira now</source>
        <translation>Spustit Pixmira nyní</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="92"/>
        <source>Ready</source>
        <translation>Hotovo</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="93"/>
        <source>The settings are written to %1, and folders that do not exist yet are created.</source>
        <translation>Nastavení se zapíše do %1 a složky, které ještě neexistují, se vytvoří.</translation>
    </message>
</context>
<context>
    <name>pixmira::TFoldersPage</name>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="44"/>
        <source>Folders</source>
        <translation>Složky</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="45"/>
        <source>Choose where pictures, timed sequences and measurement results are saved.</source>
        <translation>Vyberte, kam se ukládají obrázky, časové sekvence a výsledky měření.</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="50"/>
        <source>Pictures:</source>
        <translation>Obrázky:</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="51"/>
        <source>Timed sequences:</source>
        <translation>Časové sekvence:</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="52"/>
        <source>Measurement results:</source>
        <translation>Výsledky měření:</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="67"/>
        <source>Browse...</source>
        <translation>Procházet...</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="80"/>
        <source>Choose a folder</source>
        <translation>Vyberte složku</translation>
    </message>
</context>
<context>
    <name>pixmira::TfrmSetupWizard</name>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="108"/>
        <source>Pixmira PRO - Setup</source>
        <translation>Pixmira PRO - Průvodce nastavením</translation>
    </message>
    <message>
        <location filename="../ui/SetupWizard.cpp" line="139"/>
        <source>The settings could not be saved:
%1</source>
        <translation>Nastavení nelze uložit:
%1</translation>
    </message>
</context>
</TS>
